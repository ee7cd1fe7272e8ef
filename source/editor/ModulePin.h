#pragma once

// Keeps the binary that holds this code (the plug-in's module, or the program itself) loaded until
// the process ends, even if its host unloads it. For a thread that is left running at shutdown:
// its code must still be there when it goes on. Safe to call more than once, from any thread.
void pinThisModule() noexcept;

// True once pinThisModule() has made sure that this binary stays until the process ends; always so
// for the main program once asked, since a program is never unloaded.
bool isThisModulePinned() noexcept;
