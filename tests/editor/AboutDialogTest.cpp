/*
 * Exercises the about dialog against replaced outside effects: opened addresses go into a list,
 * and update checks are either held back by the test or sent to a server on this machine. The
 * fixture swaps the static hooks, endpoints and rules of AboutDialog and UpdateChecker before a
 * test and puts them back afterwards, so a test can change them freely. Clicks travel through
 * JUCE's message loop, so a test has to pump messages between a click and its expectations. The
 * later tests paint the dialog into an image and probe its pixels, then open the real window and
 * close it with Escape.
 */
#include "editor/AboutDialog.h"
#include "editor/CorvantaEditor.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "editor/RootPanel.h"
#include "engine/CorvantaProcessor.h"

#include "editor/LocalHttpServer.h"
#include "editor/MessagePump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
    // The .invalid domain is reserved and does not resolve. The address is compared as text and
    // never fetched.
    const juce::String goodUrl { "https://example.invalid/corvanta-setup.exe" };
    // The escaped bytes are the UTF-8 form of the ellipsis character. fromUTF8 is needed because a
    // juce::String built from a plain char pointer expects ASCII.
    const juce::String checkingText = juce::String::fromUTF8 ("Checking\xe2\x80\xa6");
    const juce::String unableText { "Unable to check for updates. Check the internet connection." };

    // Matches the component name, not the visible text, and looks at direct children without going
    // deeper. Gives null when there is no match.
    juce::TextButton* findButton (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getName() == name)
                return button;

        return nullptr;
    }

    // Takes the first label in child order, so the tests rely on the status line being the
    // dialog's first direct Label child.
    juce::Label* findLabel (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;

        return nullptr;
    }

    // Searches JUCE's process-wide window list by title. Null means the dialog is not open, which
    // the credit test uses as an expectation of its own.
    juce::DialogWindow* findAboutWindow()
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* w = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (w->getName() == "About corvanta")
                    return w;

        return nullptr;
    }

    // The position is in the component's own coordinates. Event position and mouse-down position
    // are the same, as are the two times, so this reads as a single press without a drag.
    juce::MouseEvent leftClickAt (juce::Component& component, juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false };
    }

    // An empty error stands for a check that got an answer; with any other text the dialog is
    // expected to ignore the remaining fields.
    UpdateChecker::Result makeResult (bool updateAvailable, int build, juce::String url, juce::String error)
    {
        UpdateChecker::Result r;
        r.updateAvailable = updateAvailable;
        r.build = build;
        r.url = std::move (url);
        r.error = std::move (error);
        return r;
    }

    // The hooks are static and shared by the whole process, so whatever a test replaces has to be
    // saved and restored here, or it would leak into the next test.
    class AboutDialogTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Keeps HTTP clients that honour this variable from sending the local server's
            // requests through a proxy configured on the machine. The final 1 overwrites an
            // existing value.
            setenv ("NO_PROXY", "127.0.0.1", 1);
            // Saving comes before the first replacement below; in the other order TearDown would
            // restore the test's own hooks.
            savedOpen = AboutDialog::openInBrowser;
            savedStart = AboutDialog::startUpdateCheck;
            savedEndpoints = UpdateChecker::getEndpoints();
            savedRules = UpdateChecker::getRules();
            // Pins the palette so that the expected colours do not depend on the desktop's theme.
            setPaletteChoiceForTesting (PaletteChoice::light);

            // The local server speaks plain http on 127.0.0.1.
            UpdateChecker::Rules rules;
            // This does not admit plain http in general: the "http address" row further down runs
            // under the same rule and still expects nothing to be opened.
            rules.loopbackHttpInPlaceOfHttps = true;
            UpdateChecker::setRules (rules);

            // Records the address instead of starting a browser. toString (true) keeps the query
            // parameters, so comparisons cover the full address. The lambda captures this fixture
            // and must be gone before the fixture is destroyed.
            AboutDialog::openInBrowser = [this] (const juce::URL& url) { opened.push_back (url.toString (true)); };
        }

        // GoogleTest runs this after a failed ASSERT in the test body too, so the lambdas that
        // capture the fixture do not outlive it.
        void TearDown() override
        {
            AboutDialog::openInBrowser = savedOpen;
            AboutDialog::startUpdateCheck = savedStart;
            UpdateChecker::setEndpoints (savedEndpoints);
            UpdateChecker::setRules (savedRules);
            setPaletteChoiceForTesting (PaletteChoice::followSystem);
        }

        // The dialog's result handler is held here instead of starting a real check.
        void holdChecks()
        {
            // Call this before the click. One entry is added per started check, so held.size()
            // counts them, and a test delivers a result by calling the entry itself.
            AboutDialog::startUpdateCheck = [this] (UpdateChecker::Callback callback) { held.push_back (std::move (callback)); };
        }

        // Setting the size triggers the layout; without it the children would have no bounds to
        // test. 380 by 300 is also the content size that the window test expects.
        std::unique_ptr<AboutDialog> makeDialog()
        {
            auto dialog = std::make_unique<AboutDialog>();
            dialog->setSize (380, 300);
            return dialog;
        }

        // A click as the user makes it: JUCE delivers it through the message loop.
        void click (juce::TextButton& button, size_t expectedHeld)
        {
            // triggerClick only posts a message, so the handler has not run when it returns.
            // expectedHeld is the total number of held checks, not the increase: a second click
            // passes 2. A timeout is not reported here, so callers check held.size() themselves.
            button.triggerClick();
            pumpMessagesUntil ([&] { return held.size() >= expectedHeld; }, 2000);
        }

        std::vector<juce::String> opened;
        // These callbacks can outlive the dialog that created them, which the test for a closed
        // dialog depends on.
        std::vector<UpdateChecker::Callback> held;
        std::function<void (const juce::URL&)> savedOpen;
        std::function<void (UpdateChecker::Callback)> savedStart;
        UpdateChecker::Endpoints savedEndpoints;
        UpdateChecker::Rules savedRules;
    };
}

// The bounds belong to a dialog of 380 by 300. The link buttons are 80 wide with gaps of 6: 20 +
// 80 + 6 = 106, then 192, then 278, which ends at 358.
TEST_F (AboutDialogTest, ChildrenAndLayout)
{
    auto dialog = makeDialog();

    const struct { const char* name; juce::Rectangle<int> bounds; } buttons[] = {
        { "Check for Updates", { 20, 94, 340, 28 } },
        { "Website",           { 20, 218, 80, 26 } },
        { "Instagram",         { 106, 218, 80, 26 } },
        { "YouTube",           { 192, 218, 80, 26 } },
        { "Donate",            { 278, 218, 80, 26 } },
    };

    for (const auto& b : buttons)
    {
        SCOPED_TRACE (b.name);
        auto* button = findButton (*dialog, b.name);
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getButtonText(), juce::String (b.name));
        EXPECT_EQ (button->getBounds(), b.bounds);
        EXPECT_TRUE (button->isEnabled());
        EXPECT_TRUE (button->isVisible());
        // Compares addresses: the button must use the very look-and-feel object of the dialog, not
        // another instance of the same class.
        EXPECT_EQ (&button->getLookAndFeel(), &dialog->getLookAndFeel());
    }

    EXPECT_NE (dynamic_cast<CorvantaLNF*> (&dialog->getLookAndFeel()), nullptr);

    auto* status = findLabel (*dialog);
    ASSERT_NE (status, nullptr);
    EXPECT_EQ (status->getBounds(), juce::Rectangle<int> (16, 128, 340, 18));
    EXPECT_TRUE (status->getText().isEmpty());
    EXPECT_TRUE (status->getName().isEmpty());
    EXPECT_FLOAT_EQ (status->getFont().getHeight(), 11.0f);
    EXPECT_EQ (status->getFont().getTypefaceName(), uiFamilyName);
    EXPECT_EQ (status->getFont().getTypefaceStyle(), juce::String ("Regular"));
    EXPECT_EQ (status->findColour (juce::Label::textColourId), lightPalette.textMuted);
    // Zero alpha means the label paints no background, so the dialog's own background shows
    // through.
    EXPECT_EQ (status->findColour (juce::Label::backgroundColourId), juce::Colour (0x00000000u));
    EXPECT_EQ (status->getJustificationType(), juce::Justification (juce::Justification::centredLeft));
}

// The rows separate three decisions: an error overrides everything else, the updateAvailable flag
// picks the status text, and the browser opens only if the flag is set and the address is
// acceptable. The row with $(id) therefore still announces build 163 but opens nothing, and "same
// build" ignores a good address because its flag is false.
TEST_F (AboutDialogTest, StatusTextForEachKindOfResult)
{
    holdChecks();

    const struct
    {
        const char* name;
        UpdateChecker::Result result;
        juce::String status;
        // An empty list means that the browser must not be opened at all.
        std::vector<juce::String> opened;
    } cases[] = {
        { "could not connect",       makeResult (false, 0, {}, "Could not connect"),           unableText,                           {} },
        { "invalid response",        makeResult (false, 0, {}, "Invalid response"),            unableText,                           {} },
        { "an error wins",           makeResult (true, 170, goodUrl, "Invalid response"),      unableText,                           {} },
        { "update with an address",  makeResult (true, 163, goodUrl, {}),                      "Update available: build 163",        { goodUrl } },
        { "largest build",           makeResult (true, 2147483647, goodUrl, {}),               "Update available: build 2147483647", { goodUrl } },
        { "update without address",  makeResult (true, 163, {}, {}),                           "Update available: build 163",        {} },
        { "unsafe address",          makeResult (true, 163, "https://example.invalid/$(id)", {}), "Update available: build 163",     {} },
        { "http address",            makeResult (true, 163, "http://example.invalid/a", {}),   "Update available: build 163",        {} },
        { "same build",              makeResult (false, 162, goodUrl, {}),                     "corvanta is up to date.",            {} },
        { "newer build, no address", makeResult (false, 163, {}, {}),                          "corvanta is up to date.",            {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Without clearing, click() would be satisfied at once by the previous row's callback, and
        // held.front() would belong to a dialog that no longer exists.
        held.clear();
        opened.clear();

        auto dialog = makeDialog();
        auto* button = findButton (*dialog, "Check for Updates");
        auto* status = findLabel (*dialog);

        click (*button, 1);
        ASSERT_EQ (held.size(), 1u);
        EXPECT_FALSE (button->isEnabled());
        EXPECT_EQ (button->getButtonText(), checkingText);
        EXPECT_TRUE (status->getText().isEmpty());

        // Runs the dialog's handler directly on this thread, so the expectations below need no
        // pumping.
        held.front() (c.result);

        EXPECT_TRUE (button->isEnabled());
        EXPECT_EQ (button->getButtonText(), juce::String ("Check for Updates"));
        EXPECT_EQ (status->getText(), c.status);
        EXPECT_EQ (opened, c.opened);
    }
}

// Starting a check changes the button but leaves the status line alone; the old message is
// replaced when the new result arrives.
TEST_F (AboutDialogTest, SecondCheckKeepsThePreviousStatusUntilItsResult)
{
    holdChecks();
    auto dialog = makeDialog();
    auto* button = findButton (*dialog, "Check for Updates");
    auto* status = findLabel (*dialog);

    click (*button, 1);
    held[0] (makeResult (false, 0, {}, "Could not connect"));
    ASSERT_EQ (status->getText(), unableText);

    // The 2 is the running total: the first check's callback is still in held.
    click (*button, 2);
    ASSERT_EQ (held.size(), 2u);
    EXPECT_FALSE (button->isEnabled());
    EXPECT_EQ (button->getButtonText(), checkingText);
    EXPECT_EQ (status->getText(), unableText);

    // A disabled button starts nothing more.
    button->triggerClick();
    // The click would arrive as a message, so the loop needs time to deliver it. Without this wait
    // the count below would hold even if the click did start a check.
    pumpMessagesFor (50);
    EXPECT_EQ (held.size(), 2u);

    held[1] (makeResult (false, 162, {}, {}));
    EXPECT_EQ (status->getText(), juce::String ("corvanta is up to date."));
    EXPECT_TRUE (button->isEnabled());
}

// The result is one that opens the browser while a dialog is alive, as the "update with an
// address" row shows. An empty list here therefore means the handler noticed that its dialog had
// gone.
TEST_F (AboutDialogTest, ResultAfterTheDialogClosedDoesNothing)
{
    holdChecks();
    auto dialog = makeDialog();
    click (*findButton (*dialog, "Check for Updates"), 1);
    ASSERT_EQ (held.size(), 1u);

    dialog.reset();
    held[0] (makeResult (true, 170, goodUrl, {}));

    EXPECT_TRUE (opened.empty());
}

// Leaves startUpdateCheck as SetUp found it, so the dialog's own check runs over HTTP.
TEST_F (AboutDialogTest, RealCheckAgainstALocalServer)
{
    LocalHttpServer server;
    ASSERT_TRUE (server.isListening());
    server.serve ("/latest.json", { 200, "{\"build\": 170, \"windows\": {\"url\": \"" + goodUrl.toStdString() + "\"}}" });

    // In the first row one endpoint answers and the other path is not served, and the update must
    // still be found. In the second row one path is not served and the other endpoint is a closed
    // port, so no answer can come.
    const struct
    {
        const char* name;
        UpdateChecker::Endpoints endpoints;
        juce::String status;
        std::vector<juce::String> opened;
    } cases[] = {
        { "update found", { server.urlFor ("/latest.json"), server.urlFor ("/missing") }, "Update available: build 170", { goodUrl } },
        { "nothing there", { server.urlFor ("/missing"),
                             "http://127.0.0.1:" + juce::String (LocalHttpServer::closedPort()) + "/latest.json" }, unableText, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        opened.clear();
        UpdateChecker::setEndpoints (c.endpoints);

        auto dialog = makeDialog();
        auto* button = findButton (*dialog, "Check for Updates");
        button->triggerClick();

        // Waiting for the checking text first matters: the button is still enabled until the
        // posted click is handled, so waiting straight for an enabled button would succeed before
        // the check had begun.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return button->getButtonText() == checkingText; }, 2000));
        EXPECT_FALSE (button->isEnabled());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return button->isEnabled(); }, 30000));

        EXPECT_EQ (button->getButtonText(), juce::String ("Check for Updates"));
        EXPECT_EQ (findLabel (*dialog)->getText(), c.status);
        EXPECT_EQ (opened, c.opened);
    }
}

// Like the held variant, but the dialog is destroyed after a real check was started, and the
// result arrives later through the message loop.
TEST_F (AboutDialogTest, RealCheckFinishingAfterCloseOpensNothing)
{
    LocalHttpServer server;
    ASSERT_TRUE (server.isListening());
    server.serve ("/latest.json", { 200, "{\"build\": 170, \"windows\": {\"url\": \"" + goodUrl.toStdString() + "\"}}" });
    UpdateChecker::setEndpoints ({ server.urlFor ("/latest.json"), server.urlFor ("/missing") });

    // Forward to the real check, and count the deliveries after the dialog's handler has run.
    auto delivered = std::make_shared<int> (0);
    // The counter is shared and captured by value, so it stays valid even if a delivery comes
    // after the test has returned.
    AboutDialog::startUpdateCheck = [delivered] (UpdateChecker::Callback callback)
    {
        UpdateChecker::checkAsync ([delivered, callback] (UpdateChecker::Result r)
        {
            // The dialog's handler runs before the count goes up, so a count of 1 means the
            // handler has already finished.
            callback (std::move (r));
            ++*delivered;
        });
    };

    auto dialog = makeDialog();
    auto* button = findButton (*dialog, "Check for Updates");
    button->triggerClick();
    // A disabled button shows that the click was handled and the check started. Destroying the
    // dialog earlier could drop the pending click and leave nothing to test.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! button->isEnabled(); }, 2000));
    dialog.reset();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return *delivered == 1; }, 30000));
    // Leaves time for a second delivery or a late browser call to show itself before the final
    // counts.
    pumpMessagesFor (100);
    EXPECT_EQ (*delivered, 1);
    EXPECT_EQ (server.requestCount ("/latest.json"), 1);
    EXPECT_TRUE (opened.empty());
}

// The addresses must pass the same acceptance check the update address is tested with, and must
// come back unchanged from the trip through juce::URL.
TEST_F (AboutDialogTest, LinkButtonsOpenTheirSettings)
{
    auto dialog = makeDialog();

    const struct { const char* button; const char* address; } links[] = {
        { "Website",   AboutDialog::websiteUrl },
        { "Instagram", AboutDialog::instagramUrl },
        { "YouTube",   AboutDialog::youTubeUrl },
        { "Donate",    AboutDialog::donateUrl },
    };

    for (const auto& link : links)
    {
        SCOPED_TRACE (link.button);
        opened.clear();
        EXPECT_TRUE (UpdateChecker::isOpenableAddress (link.address));

        findButton (*dialog, link.button)->triggerClick();
        // The wait's result is not needed: after a timeout the list is still empty and the
        // comparison below fails.
        pumpMessagesUntil ([&] { return ! opened.empty(); }, 2000);

        EXPECT_EQ (opened, std::vector<juce::String> { link.address });
    }
}

namespace
{
    // Renders the dialog with its children into an image that starts out transparent, so no window
    // or display is involved.
    juce::Image paintDialog (AboutDialog& dialog)
    {
        juce::Image image (juce::Image::ARGB, 380, 300, true);
        juce::Graphics g (image);
        dialog.paintEntireComponent (g, false);
        return image;
    }

    // Blending rounds each channel one way or the other.
    bool closeTo (juce::Colour a, juce::Colour b)
    {
        // A red of 128 matches 127, but 129 does not. Alpha gets no tolerance.
        return std::abs (a.getRed() - b.getRed()) <= 1 && std::abs (a.getGreen() - b.getGreen()) <= 1
            && std::abs (a.getBlue() - b.getBlue()) <= 1 && a.getAlpha() == b.getAlpha();
    }

    // How far a colour lies from another, summed over the three channels.
    int distance (juce::Colour a, juce::Colour b)
    {
        // Ranges from 0 for equal colours to 765 for black against white; alpha is left out. The
        // channel bytes are promoted to int before the subtraction, so a negative difference does
        // not wrap.
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    }

    // The ink in area that stands out most from the background, and the rightmost column holding ink.
    struct Ink { int strongest = 0; int right = -1; };

    // Right and bottom edges are exclusive, as in juce::Rectangle. An area without ink gives
    // strongest 0 and right -1.
    Ink inkIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        Ink ink;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto d = distance (image.getPixelAt (x, y), background); d > 0)
                {
                    // The two maxima are independent: the strongest pixel and the rightmost one
                    // need not be the same.
                    ink.strongest = std::max (ink.strongest, d);
                    ink.right = std::max (ink.right, x);
                }
        return ink;
    }

    // Pixels in area that differ from the background: where text was drawn.
    int inkPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        // Compares whole colours including alpha, unlike distance(), and has no tolerance, so a
        // single faint antialiased pixel counts.
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y) != background)
                    ++count;
        return count;
    }
}

// One dialog is painted under both palettes, so a colour stored at construction would show up as a
// failure in the dark pass.
TEST_F (AboutDialogTest, PaintFollowsThePaletteAtEveryRepaint)
{
    auto dialog = makeDialog();

    for (const auto choice : { PaletteChoice::light, PaletteChoice::dark })
    {
        const auto& p = choice == PaletteChoice::light ? lightPalette : darkPalette;
        SCOPED_TRACE (choice == PaletteChoice::light ? "light" : "dark");
        setPaletteChoiceForTesting (choice);
        const auto image = paintDialog (*dialog);

        // The heavy rule covers y 54 and 55 from x 20 to 359; the hairline y 204.
        EXPECT_EQ (image.getPixelAt (200, 53), p.background);
        EXPECT_EQ (image.getPixelAt (200, 54), p.text);
        EXPECT_EQ (image.getPixelAt (200, 55), p.text);
        EXPECT_EQ (image.getPixelAt (20, 54), p.text);
        EXPECT_EQ (image.getPixelAt (359, 55), p.text);
        EXPECT_EQ (image.getPixelAt (19, 54), p.background);
        EXPECT_EQ (image.getPixelAt (360, 54), p.background);
        EXPECT_EQ (image.getPixelAt (200, 56), p.background);
        // The line colour is blended over the background, so the expected value is computed the
        // same way and compared with a tolerance of one step per channel.
        EXPECT_TRUE (closeTo (image.getPixelAt (200, 204), p.background.overlaidWith (p.line)));
        EXPECT_EQ (image.getPixelAt (200, 205), p.background);

        // The band between the heavy rule and the check button stays empty.
        EXPECT_EQ (inkPixels (image, { 0, 56, 380, 38 }, p.background), 0);

        // Title at the left, version line ending at x 360, credit on baseline 276, nothing past x 360.
        EXPECT_GT (inkPixels (image, { 20, 20, 120, 26 }, p.background), 50);
        EXPECT_GT (inkPixels (image, { 300, 30, 60, 16 }, p.background), 20);
        EXPECT_EQ (inkPixels (image, { 362, 0, 18, 94 }, p.background), 0);
        EXPECT_GT (inkPixels (image, { 20, 264, 150, 16 }, p.background), 20);
        EXPECT_EQ (inkPixels (image, { 0, 282, 380, 18 }, p.background), 0);

        // The title in text, the version and the credit in textMuted: antialiased text never stands
        // out further than its colour, and its stems come close to it.
        const auto textInk = distance (p.text, p.background);
        // This is the greatest distance that fully covered text in the muted colour can reach, and
        // so the ceiling for the version and the credit.
        const auto mutedInk = distance (p.textMuted, p.background);
        const auto title = inkIn (image, { 20, 16, 190, 32 }, p.background);
        const auto version = inkIn (image, { 215, 30, 165, 18 }, p.background);
        const auto credit = inkIn (image, { 20, 264, 200, 16 }, p.background);
        // The larger title has strokes wide enough to reach its full colour, so it is held to
        // within 6 in both directions.
        EXPECT_NEAR (title.strongest, textInk, 6);
        EXPECT_LE (version.strongest, mutedInk + 3);
        // Small thin glyphs may never cover a whole pixel, so 60 percent is enough. With a
        // mutedInk of 300 the accepted range is 180 to 303. Multiplying first matters, because 6 /
        // 10 alone is 0 in integer arithmetic.
        EXPECT_GE (version.strongest, mutedInk * 6 / 10);
        EXPECT_LE (credit.strongest, mutedInk + 3);
        EXPECT_GE (credit.strongest, mutedInk * 6 / 10);

        // The version line ends at x 360.
        EXPECT_GE (version.right, 356);
        EXPECT_LE (version.right, 360);

        // The status colour was taken once, at construction.
        EXPECT_EQ (findLabel (*dialog)->findColour (juce::Label::textColourId), lightPalette.textMuted);
    }
}

TEST_F (AboutDialogTest, WindowOpensAsyncAndEscapeClosesIt)
{
    ignoreXErrorsAsStandaloneAppsDo();
    setPaletteChoiceForTesting (PaletteChoice::dark);
    // Counting relative to this value keeps the final check independent of other windows that
    // happen to be open.
    const auto windowsBefore = juce::TopLevelWindow::getNumTopLevelWindows();

    showAboutDialog();

    auto* window = findAboutWindow();
    ASSERT_NE (window, nullptr);
    // A SafePointer turns null when its component is deleted, which a raw pointer cannot show.
    // Window and content are tracked separately because both must be gone at the end.
    juce::Component::SafePointer<juce::Component> windowRef (window);
    auto* content = dynamic_cast<AboutDialog*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    juce::Component::SafePointer<juce::Component> contentRef (content);

    EXPECT_EQ (content->getWidth(), 380);
    EXPECT_EQ (content->getHeight(), 300);
    EXPECT_FALSE (window->isResizable());
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_EQ (window->getBackgroundColour(), darkPalette.background);
    EXPECT_EQ (findButton (*content, "Donate")->getBounds(), juce::Rectangle<int> (278, 218, 80, 26));

    // The window keeps the background it was launched with.
    setPaletteChoiceForTesting (PaletteChoice::light);
    EXPECT_EQ (window->getBackgroundColour(), darkPalette.background);

    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    // Lets the messages from opening the window be handled before the key arrives.
    pumpMessagesFor (50);
    // Handing the key to the native peer sends it along the route of a real key press instead of
    // calling the dialog directly.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));

    // The window is deleted from the message loop, not inside the key press, so the test has to
    // pump until both pointers are null.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return windowRef == nullptr && contentRef == nullptr; }, 5000));
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windowsBefore);
}

TEST_F (AboutDialogTest, CreditClickInTheEditorOpensTheDialog)
{
    ignoreXErrorsAsStandaloneAppsDo();
    CorvantaProcessor processor;

    {
        // The inner scope destroys the editor while the about window is still open, which sets up
        // the last part of the test.
        CorvantaEditor editor (processor);
        RootPanel* panel = nullptr;
        for (auto* child : editor.getChildren())
            if (auto* p = dynamic_cast<RootPanel*> (child))
                panel = p;
        ASSERT_NE (panel, nullptr);

        // The credit's box is known once the header has been painted.
        juce::Image image (juce::Image::ARGB, 920, 560, true);
        // The editor is painted purely for its side effect; the image itself is not examined.
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);
        const auto box = panel->getTitleHitArea();
        ASSERT_FALSE (box.isEmpty());

        // Outside the box nothing opens; inside it the about window does.
        panel->mouseDown (leftClickAt (*panel, box.getTopLeft().toFloat() - juce::Point<float> (1.0f, 0.0f)));
        // The click was one pixel left of the box on its top row. mouseDown was called directly,
        // so a window would already be in the list by now.
        EXPECT_EQ (findAboutWindow(), nullptr);

        panel->mouseDown (leftClickAt (*panel, box.getCentre().toFloat()));
        auto* window = findAboutWindow();
        ASSERT_NE (window, nullptr);
        EXPECT_NE (dynamic_cast<AboutDialog*> (window->getContentComponent()), nullptr);
    }

    // The dialog does not depend on the editor: it stays open after the editor has gone.

    auto* window = findAboutWindow();
    // Finding the window again after the editor's scope has ended is the proof that it survived.
    ASSERT_NE (window, nullptr);
    juce::Component::SafePointer<juce::Component> windowRef (window);
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    // Closing it here also keeps it out of the process-wide window list, where findAboutWindow()
    // in a later test would pick it up.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return windowRef == nullptr; }, 5000));
}
