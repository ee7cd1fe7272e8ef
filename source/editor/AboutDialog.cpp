/*
 * Opens a small fixed-size window with the version, an update check and four link buttons.
 * Starting a check disables its button and hands startUpdateCheck a handler that holds a
 * SafePointer to the dialog; the handler later re-enables the button and writes the outcome into
 * the status label. The link buttons and a found update both end in openAddress, which tests the
 * address before passing it to the browser hook. Painting and layout rely on fixed coordinates
 * that suit the 380 x 300 content size set at launch.
 */
#include "editor/AboutDialog.h"

#include "editor/BuildInfo.h"
#include "editor/Drawing.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"

#if ! defined (CORVANTA_WEBSITE_URL) || ! defined (CORVANTA_INSTAGRAM_URL) \
    || ! defined (CORVANTA_YOUTUBE_URL) || ! defined (CORVANTA_DONATE_URL)
 #error "The link addresses are build settings (cmake/CorvantaSettings.cmake)"
#endif

const char* const AboutDialog::websiteUrl = CORVANTA_WEBSITE_URL;
const char* const AboutDialog::instagramUrl = CORVANTA_INSTAGRAM_URL;
const char* const AboutDialog::youTubeUrl = CORVANTA_YOUTUBE_URL;
const char* const AboutDialog::donateUrl = CORVANTA_DONATE_URL;

namespace
{
    // Put back on the button when a check ends, so it has to match the label the header gives
    // checkButton.
    const char* const checkText = "Check for Updates";
}

void showAboutDialog()
{
    auto dialog = std::make_unique<AboutDialog>();
    // The content needs its size before the launch, because JUCE sizes the window from it.
    dialog->setSize (380, 300);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "About corvanta";
    options.dialogBackgroundColour = currentPalette().background;
    // Ownership passes to the options here, so dialog is null from this line on.
    options.content.setOwned (dialog.release());
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;

    // The window is modal without blocking; it deletes itself and the dialog when closed. JUCE sizes
    // it for its own title bar before switching to the native one, which would leave the content
    // 2 x 28 pixels too large, so the content size is set again.
    if (auto* window = options.launchAsync())
        window->setContentComponentSize (380, 300);
}

AboutDialog::AboutDialog()
{
    setLookAndFeel (&lnf);

    checkButton.onClick = [this] { onCheckUpdatesClick(); };
    websiteButton.onClick = [] { onWebsiteClick(); };
    instagramButton.onClick = [] { onInstagramClick(); };
    youTubeButton.onClick = [] { onYouTubeClick(); };
    donateButton.onClick = [] { onDonateClick(); };

    statusLabel.setFont (uiFont (11.0f, "Regular"));
    statusLabel.setColour (juce::Label::textColourId, currentPalette().textMuted);
    statusLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    statusLabel.setJustificationType (juce::Justification::centredLeft);

    addAndMakeVisible (checkButton);
    addAndMakeVisible (statusLabel);
    addAndMakeVisible (websiteButton);
    addAndMakeVisible (instagramButton);
    addAndMakeVisible (youTubeButton);
    addAndMakeVisible (donateButton);
}

AboutDialog::~AboutDialog()
{
    // The Component base still refers to lnf after this class's members are destroyed, so the link
    // is cut first.
    setLookAndFeel (nullptr);
}

void AboutDialog::paint (juce::Graphics& g)
{
    const auto& palette = currentPalette();
    const auto font = uiFont (11.5f, "Regular");
    const auto w = getWidth();

    g.fillAll (palette.background);

    drawTrackedText (g, "CORVANTA", titleFont (26.0f), 20.0f, 44.0f, palette.text, 0.0f);

    const auto versionLine = juce::String ("Version ") + versionText + " (" + juce::String (buildNumber) + ")";
    // Right-aligned by measuring first: the text ends 20 px from the edge, at x = 360 for a width
    // of 380.
    const auto versionX = (float) (w - 20) - measureTrackedText (font, versionLine, 0.0f);
    drawTrackedText (g, versionLine, font, versionX, 44.0f, palette.textMuted, 0.0f);

    g.setColour (palette.text);
    g.fillRect (20, 54, w - 40, 2);

    g.setColour (palette.line);
    g.fillRect (20, 204, w - 40, 1);

    drawTrackedText (g, "Made with love by Tavo Brennick", font, 20.0f, 276.0f, palette.textMuted, 0.0f);
}

void AboutDialog::resized()
{
    const auto w = getWidth();
    // 58 is two 20 px margins plus three 6 px gaps. A width of 380 gives 322 / 4 = 80 in integer
    // division, so the last button runs from 278 to 358.
    const auto b = (w - 58) / 4;

    checkButton.setBounds (20, 94, w - 40, 28);
    statusLabel.setBounds (16, 128, w - 40, 18);
    websiteButton.setBounds (20, 218, b, 26);
    instagramButton.setBounds (20 + (b + 6), 218, b, 26);
    youTubeButton.setBounds (20 + 2 * (b + 6), 218, b, 26);
    donateButton.setBounds (20 + 3 * (b + 6), 218, b, 26);
}

void AboutDialog::checkForUpdates()
{
    // Stays disabled until the handler runs, so a click cannot start a second check meanwhile.
    checkButton.setEnabled (false);
    checkButton.setButtonText ("Checking" + ellipsis);

    // The status line keeps the previous outcome until the new one arrives.
    startUpdateCheck (onUpdateResult { juce::Component::SafePointer<AboutDialog> (this) });
}

// Changes components, so it has to be called on the message thread.
void AboutDialog::onUpdateResult::operator() (UpdateChecker::Result result) const
{
    auto* d = dialog.getComponent();

    // The window was closed while the check ran: drop the result, and open nothing.
    if (d == nullptr)
        return;

    d->checkButton.setEnabled (true);
    d->checkButton.setButtonText (checkText);

    // An error outranks updateAvailable, so a failed check opens no page.
    if (result.error.isNotEmpty())
    {
        d->statusLabel.setText ("Unable to check for updates. Check the internet connection.", juce::dontSendNotification);
    }
    else if (result.updateAvailable)
    {
        d->statusLabel.setText ("Update available: build " + juce::String (result.build), juce::dontSendNotification);

        // Without a url, the status text alone reports the update.
        if (result.url.isNotEmpty())
            openAddress (result.url);
    }
    else
    {
        d->statusLabel.setText ("corvanta is up to date.", juce::dontSendNotification);
    }
}

void AboutDialog::onCheckUpdatesClick() { checkForUpdates(); }
void AboutDialog::onWebsiteClick()      { openAddress (websiteUrl); }
void AboutDialog::onInstagramClick()    { openAddress (instagramUrl); }
void AboutDialog::onYouTubeClick()      { openAddress (youTubeUrl); }
void AboutDialog::onDonateClick()       { openAddress (donateUrl); }

void AboutDialog::openAddress (const juce::String& address)
{
    // An address that fails the test is dropped without a message. The null test is needed because
    // calling an empty std::function throws.
    if (UpdateChecker::isOpenableAddress (address) && openInBrowser != nullptr)
        openInBrowser (juce::URL (address));
}
