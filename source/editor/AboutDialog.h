#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/CorvantaLNF.h"
#include "editor/UpdateChecker.h"

#include <functional>

// Opens a new about dialog in a window of its own, which owns it and deletes it when closed.
// Message thread only.
void showAboutDialog();

// Title, version, the update check, the maker's links and a credit line. It knows nothing of the
// editor or the processor, so it may outlive both.
class AboutDialog : public juce::Component
{
public:
    AboutDialog();
    ~AboutDialog() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void checkForUpdates();

    // Build settings: the absolute https addresses behind the four link buttons.
    static const char* const websiteUrl;
    static const char* const instagramUrl;
    static const char* const youTubeUrl;
    static const char* const donateUrl;

    // Every address the dialog opens goes through here, and only if it passes
    // UpdateChecker::isOpenableAddress. Tests replace it to watch what would be opened.
    inline static std::function<void (const juce::URL&)> openInBrowser = [] (const juce::URL& url)
    {
        if (UpdateChecker::isOpenableAddress (url.toString (true)))
            url.launchInDefaultBrowser();
    };

    // How a check is started; tests replace it to hold or watch the result handler.
    inline static std::function<void (UpdateChecker::Callback)> startUpdateCheck = &UpdateChecker::checkAsync;

private:
    // The result handler handed to the update check: it is copied and destroyed on the worker
    // thread, so it holds nothing but the SafePointer, whose reference count is atomic.
    struct onUpdateResult
    {
        juce::Component::SafePointer<AboutDialog> dialog;
        void operator() (UpdateChecker::Result result) const;
    };

    void onCheckUpdatesClick();
    static void onWebsiteClick();
    static void onInstagramClick();
    static void onYouTubeClick();
    static void onDonateClick();
    static void openAddress (const juce::String& address);

    // Declared first so that it outlives every child that draws with it.
    CorvantaLNF lnf;
    juce::TextButton checkButton { "Check for Updates" };
    juce::TextButton websiteButton { "Website" };
    juce::TextButton instagramButton { "Instagram" };
    juce::TextButton youTubeButton { "YouTube" };
    juce::TextButton donateButton { "Donate" };
    juce::Label statusLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutDialog)
};
