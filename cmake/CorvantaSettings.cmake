# Build settings compiled into the program: the update-check endpoints and the about dialog's links.
# The defaults are placeholders; a release build sets the real addresses on the cmake command line.
set(CORVANTA_UPDATE_PRIMARY_URL "https://updates.corvanta.invalid/software/corvanta/latest.json"
    CACHE STRING "Primary address of the update manifest")
set(CORVANTA_UPDATE_FALLBACK_URL "https://storage.corvanta.invalid/storage/v1/object/public/corvanta-app/latest.json"
    CACHE STRING "Fallback address of the update manifest")

set(CORVANTA_WEBSITE_URL "https://www.corvanta.invalid/" CACHE STRING "The about dialog's Website link")
set(CORVANTA_INSTAGRAM_URL "https://instagram.corvanta.invalid/" CACHE STRING "The about dialog's Instagram link")
set(CORVANTA_YOUTUBE_URL "https://youtube.corvanta.invalid/" CACHE STRING "The about dialog's YouTube link")
set(CORVANTA_DONATE_URL "https://donate.corvanta.invalid/" CACHE STRING "The about dialog's Donate link")

# Only https addresses are fetched or opened, and the strings are compiled in as C string literals.
foreach(setting CORVANTA_UPDATE_PRIMARY_URL CORVANTA_UPDATE_FALLBACK_URL
                CORVANTA_WEBSITE_URL CORVANTA_INSTAGRAM_URL CORVANTA_YOUTUBE_URL CORVANTA_DONATE_URL)
    if(NOT "${${setting}}" MATCHES "^https://[A-Za-z0-9._~:/?#@!&'()*+,;=%-]*$")
        message(FATAL_ERROR "${setting} must be an https:// address of plain URL characters: ${${setting}}")
    endif()
endforeach()

set(CORVANTA_SETTING_DEFINITIONS
    "CORVANTA_UPDATE_PRIMARY_URL=\"${CORVANTA_UPDATE_PRIMARY_URL}\""
    "CORVANTA_UPDATE_FALLBACK_URL=\"${CORVANTA_UPDATE_FALLBACK_URL}\""
    "CORVANTA_WEBSITE_URL=\"${CORVANTA_WEBSITE_URL}\""
    "CORVANTA_INSTAGRAM_URL=\"${CORVANTA_INSTAGRAM_URL}\""
    "CORVANTA_YOUTUBE_URL=\"${CORVANTA_YOUTUBE_URL}\""
    "CORVANTA_DONATE_URL=\"${CORVANTA_DONATE_URL}\"")
