/*
 * Checks on a real X display that a drag begun in the web page hands its MIDI file to another X
 * client. DropSide is both the mouse and the receiver: XTest events press, move and release, and
 * selection requests made while the button is down fetch what is offered. One fixture runs the
 * whole editor and posts the page's drag message by script; the other runs the built web app in a
 * view process and pulls its handle with the pointer. The bridge log accumulates, so a test counts
 * a line before acting and then waits for that count to rise.
 */
#include "EditorTestSupport.h"

#include "editor/HarmoviaEditor.h"
#include "support/RecordingMidiPorts.h"
#include "webview/DragFile.h"
#include "webview/PageScripts.h"
#include "webview/ViewProcessClient.h"
#include "webview/WebViewHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
using editortest::pumpFor;
using editortest::pumpUntil;

// What the web app's Export MIDI writes for C (48 64 67, four beats) then Am7 (45 60 64 67, two
// beats) at 90 bpm: a drag offers these very bytes.
const char* const pageFile = "TVRoZAAAAAYAAAABAeBNVHJrAAAAcQD/AxRIZWxtZGVjazogQyBEaWF0b25pYwD/UQMKLCsA/"
                             "1gEBAIYCAD/BgFDAJAwZACQQGQAkENkjwCA"
                             "MAAAgEAAAIBDAAD/BgNBbTcAkC1kAJA8ZACQQGQAkENkh0CALQAAgDwAAIBAAACAQwAA/y8A";

// Decodes pageFile into the reference that the file on disk and the offered MIDI data are compared
// with.
std::string exportBytes()
{
    juce::MemoryOutputStream out;
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning a string cannot do.
    EXPECT_TRUE(juce::Base64::convertFromBase64(out, pageFile));
    // The length is passed along because MIDI data holds zero bytes, the header's length field
    // among them, and a plain C string would end at the first.
    return {static_cast<const char*>(out.getData()), out.getDataSize()};
}

// A drop target's side of the drag, over an X connection of its own: what the drag source
// offers for XdndSelection, as a drop target asks for it.
class DropSide
{
public:
    // The window is never mapped. It exists as the requestor of selection conversions and as the
    // place where the owner leaves the converted data.
    DropSide() : display(XOpenDisplay(nullptr))
    {
        if (display != nullptr)
            window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    }
    ~DropSide()
    {
        if (display != nullptr)
        {
            // A failed ASSERT can leave a test with the button still down. Releasing it here keeps
            // the server's pointer state from reaching the next test; closing the display sends
            // the request out.
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }

    // To be checked before any other call: the other methods use the connection without testing
    // it.
    bool ready() const { return display != nullptr; }

    // Asks the server, so it reports an owner whichever client that is. During a drag the source
    // owns this selection.
    bool selectionOwned()
    {
        return XGetSelectionOwner(display, XInternAtom(display, "XdndSelection", False)) != None;
    }

    // Takes root window coordinates; screen -1 means the one the pointer is on. The flush matters
    // because nothing here waits for a reply that would push the request out.
    void move(int x, int y)
    {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XFlush(display);
    }

    // Moves first, so that the press or release happens at the given point and not wherever the
    // pointer was left.
    void button(bool down, int x, int y)
    {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XFlush(display);
    }

    struct Offered
    {
        // Name of the type the owner gave its data, which may differ from the target asked for.
        std::string type;
        std::string bytes;       // for 8-bit data
        std::vector<Atom> atoms; // for 32-bit data
    };

    // The selection converted to `target`; none when the source refuses it or does not answer.
    std::optional<Offered> read(const char* target)
    {
        const Atom selection = XInternAtom(display, "XdndSelection", False);
        const Atom property = XInternAtom(display, "HELMDECK_TEST_DROP", False);
        // Clears what an earlier read may have left, so old data cannot pass for this answer.
        XDeleteProperty(display, window, property);
        XConvertSelection(display, selection, XInternAtom(display, target, False), property, window,
                          CurrentTime);
        XFlush(display);
        XEvent event{};
        bool answered = false;
        // Polled with a time limit instead of blocking in XNextEvent: an owner that never answers
        // ends in nullopt after 15 seconds, not in a hang.
        pumpUntil(
            [&]
            {
                while (!answered && XCheckTypedWindowEvent(display, window, SelectionNotify, &event))
                    answered = true;
                return answered;
            },
            15000);
        // An owner refuses a conversion by answering with the property set to None.
        if (!answered || event.xselection.property == None)
            return std::nullopt;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so 1 << 20 allows 4 MiB. AnyPropertyType accepts
        // whatever type the owner chose and reports it, and True deletes the property once it has
        // been read to its end.
        if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                               &items, &after, &data) != Success)
            return std::nullopt;
        Offered offered;
        if (char* name = XGetAtomName(display, type))
        {
            offered.type = name;
            XFree(name);
        }
        // Xlib returns format 32 as an array of longs, even where a long has 64 bits. Atom is an
        // unsigned long too, so the cast steps through the items correctly; a cast to a 32-bit
        // type would not.
        if (format == 8)
            offered.bytes.assign(reinterpret_cast<const char*>(data), items);
        else if (format == 32)
            offered.atoms.assign(reinterpret_cast<const Atom*>(data),
                                 reinterpret_cast<const Atom*>(data) + items);
        XFree(data);
        return offered;
    }

    // Atoms are numbers handed out by the server, so the entries of TARGETS have to be turned back
    // into names before they can be compared with MIME types.
    std::string nameOf(Atom atom)
    {
        std::string text;
        if (char* name = XGetAtomName(display, atom))
        {
            text = name;
            XFree(name);
        }
        return text;
    }

private:
    Display* display = nullptr;
    Window window = 0;
};

// Waits for a new occurrence of the line. The caller must take the count before it triggers the
// action: with before = 2, two older lines do not satisfy it and a third does. Counting afterwards
// could include the awaited line and wait in vain.
bool logGains(const juce::String& line, int before, int timeoutMs = 15000)
{
    return pumpUntil([&] { return editortest::countOf(editortest::bridgeLog(), line) > before; }, timeoutMs);
}

// Permission bits alone: a regular file's 0100600 becomes 0600. lstat does not follow a symbolic
// link, so a link in place of the file would show its own mode. A path that cannot be examined
// gives 0, which matches neither mode the test expects.
mode_t modeOf(const juce::String& path)
{
    // The struct keyword is required, because the function stat hides the type of the same name.
    struct stat status
    {
    };
    return ::lstat(path.toRawUTF8(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

class DisplayDragIntoTheDaw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the processor and editor are built, and unset again in TearDown so that later
        // tests in this process do not inherit it.
        setenv("HV_LOCAL_UI", "1", 1);
        processor = std::make_unique<HarmoviaProcessor>(std::make_shared<RecordingMidiPorts>());
        editor = std::make_unique<HarmoviaEditor>(*processor);
        // Fatal, since postDrag goes through this pointer.
        ASSERT_NE(editor->webView, nullptr) << editortest::bridgeLog();
        host = std::make_unique<editortest::HostWindow>(*editor);
        ASSERT_TRUE(pumpUntil([this] { return editor->pageReady; }, 20000)) << editortest::bridgeLog();
        pumpFor(300);
    }

    void TearDown() override
    {
        // The editor goes before the window that holds it, and the processor last, because the
        // editor was built on a reference to it. Resetting an editor that the test has already
        // closed does nothing.
        editor.reset();
        host.reset();
        pumpFor(50);
        processor.reset();
        unsetenv("HV_LOCAL_UI");
    }

    // The page's message as the web app posts it when a drag begins on a handle.
    void postDrag(const juce::String& key, const juce::String& base64)
    {
        juce::DynamicObject::Ptr payload = new juce::DynamicObject();
        payload->setProperty("key", key);
        payload->setProperty("base64", base64);
        const auto text = juce::JSON::toString(juce::var(payload.get()), true);
        // Encoded twice on purpose: the first pass makes JSON text, the second turns that text
        // into a quoted script literal, so {"key":"C"} is posted as the string "{\"key\":\"C\"}"
        // and not as an object. The closing 1 gives the script a plain result.
        const auto result = editortest::evaluate(*editor->webView->view,
                                                 "window.webkit.messageHandlers.dragMidiFile.postMessage(" +
                                                     juce::JSON::toString(text) + "); 1");
        // A fatal failure leaves this helper but not the test that called it, which goes on to its
        // own wait.
        ASSERT_TRUE(result.error.isEmpty()) << result.error;
    }

    // In screen coordinates, as XTest wants them: an editor of 1440 by 900 at (100, 50) gives
    // (820, 500).
    juce::Point<int> middle() const
    {
        return editor->getScreenPosition() +
               juce::Point<int>(editor->getWidth() / 2, editor->getHeight() / 2);
    }

    std::unique_ptr<HarmoviaProcessor> processor;
    std::unique_ptr<HarmoviaEditor> editor;
    std::unique_ptr<editortest::HostWindow> host;
};
} // namespace

TEST_F(DisplayDragIntoTheDaw, ADragOffersTheExportsFileAsAUriAndAsMidiBytes)
{
    DropSide drop;
    ASSERT_TRUE(drop.ready());
    const auto at = middle();
    // The press has to come before the message: a drag message that arrives with the button up is
    // refused.
    drop.button(true, at.x, at.y);
    pumpFor(100);
    const int offersBefore = editortest::countOf(editortest::bridgeLog(), "dragMidiFile offers ");
    postDrag("C Diatonic", pageFile);
    ASSERT_TRUE(logGains("dragMidiFile offers ", offersBefore)) << editortest::bridgeLog();
    // The log line does not by itself show that the selection has an owner yet, and reading it
    // earlier would fail.
    ASSERT_TRUE(pumpUntil([&] { return drop.selectionOwned(); }, 15000));

    const auto targets = drop.read("TARGETS");
    ASSERT_TRUE(targets.has_value());
    std::vector<std::string> names;
    for (const auto atom : targets->atoms)
        names.push_back(drop.nameOf(atom));
    for (const char* wanted : {"text/uri-list", "audio/midi", "application/x-midi"})
        EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;

    const auto uris = drop.read("text/uri-list");
    ASSERT_TRUE(uris.has_value());
    EXPECT_EQ(uris->type, "text/uri-list");
    // Lines of a URI list end in CR LF; the first one is the file.
    const auto uri = juce::String(uris->bytes).upToFirstOccurrenceOf("\r\n", false, false);
    ASSERT_TRUE(uri.startsWith("file:///")) << uris->bytes;
    const auto path = juce::URL::removeEscapeChars(uri.fromFirstOccurrenceOf("file://", false, false));
    const juce::File file(path);
    EXPECT_EQ(file.getFileName(), "Helmdeck C Diatonic.mid");

    // Where only this user may read it, the same bytes as the export.
    const auto processFolder = file.getParentDirectory();
    // The file lies in a folder of its own below the base folder, and it is that inner folder
    // which has to vanish with the editor.
    EXPECT_EQ(processFolder.getParentDirectory().getFullPathName(), dragfile::baseFolderOfProcess());
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(processFolder.getFullPathName()), 0700);
    EXPECT_EQ(modeOf(processFolder.getParentDirectory().getFullPathName()), 0700);
    juce::MemoryBlock onDisk;
    ASSERT_TRUE(file.loadFileAsData(onDisk));
    EXPECT_EQ(std::string(static_cast<const char*>(onDisk.getData()), onDisk.getSize()), exportBytes());

    // The same content as data, for a target that takes MIDI bytes instead of a file.
    for (const char* type : {"audio/midi", "application/x-midi"})
    {
        const auto bytes = drop.read(type);
        ASSERT_TRUE(bytes.has_value()) << type;
        EXPECT_EQ(bytes->bytes, exportBytes()) << type;
    }

    // The drop: the file stays for the target to read, until the next drag or the editor's end.
    const int endsBefore = editortest::countOf(editortest::bridgeLog(), "dragMidiFile drag ended");
    for (int step = 1; step <= 5; ++step)
    {
        // Five steps of (8, 4) end at (40, 20), the point where the button is released.
        drop.move(at.x + 8 * step, at.y + 4 * step);
        pumpFor(60);
    }
    drop.button(false, at.x + 40, at.y + 20);
    EXPECT_TRUE(logGains("dragMidiFile drag ended", endsBefore)) << editortest::bridgeLog();
    EXPECT_TRUE(file.existsAsFile());
    // Let go over the page it came from, it leaves the page where it is.
    pumpFor(1000);
    // Had the page taken the drop as a navigation, its address would now be the file's and no
    // longer the resource root.
    const auto page =
        editortest::evaluate(*editor->webView->view, "location.href + ' ' + !!window.appScriptRan");
    EXPECT_EQ(page.value.toString(), juce::String(webview::WebView::resourceRootUrl) + " true") << page.error;

    // Closed here while processor and host window live on, so the clean-up is tied to the editor's
    // end. The folder may go a little later, hence the wait.
    editor.reset();
    EXPECT_TRUE(pumpUntil([&] { return !processFolder.exists(); }, 10000)) << processFolder.getFullPathName();
}

// Each case breaks one condition and keeps the other: good bytes with the button up, then the
// button held with bad bytes. The logged reason therefore shows which check refused.
TEST_F(DisplayDragIntoTheDaw, NoDragWithoutTheButtonHeldOrForBytesThatAreNoMidiFile)
{
    struct Case
    {
        const char* what;
        bool buttonHeld;
        juce::String base64;
        const char* logged;
    };
    const Case cases[] = {
        {"the button went up before the message came", false, pageFile,
         "dragMidiFile refused: the button is up already"},
        {"bytes that are no MIDI file", true, juce::Base64::toBase64("not a MIDI file"),
         "dragMidiFile refused: the bytes are not a MIDI file"},
    };
    DropSide drop;
    ASSERT_TRUE(drop.ready());
    const auto at = middle();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.buttonHeld)
            drop.button(true, at.x, at.y);
        pumpFor(100);
        const int before = editortest::countOf(editortest::bridgeLog(), c.logged);
        const int offers = editortest::countOf(editortest::bridgeLog(), "dragMidiFile offers ");
        postDrag("C Diatonic", c.base64);
        // Waiting for the refusal comes first. Until the message has been handled, an unchanged
        // count of offers and an unowned selection would prove nothing.
        EXPECT_TRUE(logGains(c.logged, before)) << editortest::bridgeLog();
        EXPECT_EQ(editortest::countOf(editortest::bridgeLog(), "dragMidiFile offers "), offers);
        EXPECT_FALSE(drop.selectionOwned());
        drop.button(false, at.x, at.y);
        pumpFor(100);
    }
}

namespace
{
// The bundle's own web app in a view process, embedded in a host window: the page's real gesture.
class DisplayWebAppDrag : public ::testing::Test
{
protected:
    // Builds the client without starting it; the test does that after its check that the web app
    // exists. Messages from the page are kept in order of arrival.
    DisplayWebAppDrag()
        : client({ViewProcessClient::programBesideModule(),
                  ("file://" + webApp.getFullPathName()).toStdString(), pluginUserAgent,
                  pagescripts::pluginModeInitScript().toStdString(), ""},
                 {[this](const juce::String& type, const juce::String& data)
                  { messages.emplace_back(type, data); },
                  [](const juce::String&, bool) {}})
    {
        // Sized first: the host's window takes the size of what it holds.
        surface.setSize(1440, 900);
        host = std::make_unique<editortest::HostWindow>(surface);
    }

    // Runs a script and returns its value. A script error is recorded with its source but does not
    // stop the test, as a function with a result cannot use ASSERT.
    juce::var page(const juce::String& script)
    {
        const auto result = editortest::evaluate(client, script);
        EXPECT_TRUE(result.error.isEmpty()) << result.error << " in " << script;
        return result.value;
    }

    // Searches from the newest message back. An empty result stands for "none heard", which is why
    // callers wait for a non-empty one or expect an empty one.
    juce::String lastHeard(const juce::String& type) const
    {
        for (auto m = messages.rbegin(); m != messages.rend(); ++m)
            if (m->first == type)
                return m->second;
        return {};
    }

    // The order of these members matters. The client's constructor arguments read webApp and its
    // callback fills messages, so both come before it and outlive it. The host window comes last
    // and is destroyed first, before the surface it shows.
    const juce::File webApp{HELMDECK_TEST_BUNDLE_WEBAPP};
    std::vector<std::pair<juce::String, juce::String>> messages;
    ViewProcessClient client;
    juce::Component surface;
    std::unique_ptr<editortest::HostWindow> host;
};
} // namespace

TEST_F(DisplayWebAppDrag, ADragFromTheProgressionsHandleOffersWhatExportMidiSaves)
{
    if (!webApp.existsAsFile())
        GTEST_SKIP() << "the web app is not built into the bundle: " << webApp.getFullPathName();
    ASSERT_TRUE(client.start());
    client.listen();
    client.embedInto(host->nativeWindow(), 1440, 900);
    ASSERT_TRUE(pumpUntil([this] { return client.isWindowEmbedded() && client.isPageLoaded(); }, 20000))
        << editortest::bridgeLog();
    // A loaded page is not enough: the chord buttons must be there before the script below can
    // click them.
    ASSERT_TRUE(editortest::waitForPage(
        client, "document.querySelector('#palette .chord[data-chord=\"Am\"]')", 20000));
    // Builds the progression C, Am, F, which the last check of this test reads back.
    page("for (const name of ['C', 'Am', 'F']) { document.querySelector(`#palette "
         ".chord[data-chord=\"${name}\"]`)"
         ".click(); document.getElementById('prog-add').click(); } 1");
    // The app's own export supplies the reference bytes, so the comparison holds whatever the app
    // writes for these chords.
    page("document.getElementById('prog-export').click(); 1");
    ASSERT_TRUE(pumpUntil([this] { return lastHeard("saveMidiFile").isNotEmpty(); }, 15000));
    const auto exported = juce::JSON::parse(lastHeard("saveMidiFile"))["base64"].toString();
    juce::MemoryOutputStream exportedBytes;
    ASSERT_TRUE(juce::Base64::convertFromBase64(exportedBytes, exported));

    ASSERT_TRUE(editortest::waitForPage(client, "document.getElementById('prog-drag')", 15000));
    const auto box = page("(() => { const r = document.getElementById('prog-drag').getBoundingClientRect();"
                          " return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]; })()");
    // The box is relative to the page, whose view fills the host window, so adding the window's
    // position gives screen coordinates: (300, 200) in a window at (100, 50) is (400, 250).
    const auto at =
        host->getScreenPosition() + juce::Point<int>(static_cast<int>(box[0]), static_cast<int>(box[1]));

    // What the page saw of the gesture, for the message when no drag comes.
    page("window.__seen = []; for (const t of ['pointerdown', 'mousedown', 'pointermove', 'dragstart', "
         "'mouseup']) "
         "document.addEventListener(t, (e) => window.__seen.push(t + ' ' + e.clientX + ',' + e.clientY), "
         "true); 1");
    DropSide drop;
    ASSERT_TRUE(drop.ready());
    const int offersBefore = editortest::countOf(editortest::bridgeLog(), "dragMidiFile offers ");
    drop.button(true, at.x, at.y);
    pumpFor(100);
    // Past WebKit's threshold, and on towards where a DAW would be.
    for (int step = 1; step <= 10; ++step)
    {
        // Ten steps of (4, -6) end at (40, -60), where the button is released later. The pauses
        // spread the motion out instead of sending it as one jump.
        drop.move(at.x + 4 * step, at.y - 6 * step);
        pumpFor(30);
    }
    // The scripts in this message run only when the assertion fails, since the streamed part
    // belongs to the failing branch.
    ASSERT_TRUE(logGains("dragMidiFile offers ", offersBefore))
        << editortest::bridgeLog() << juce::JSON::toString(page("window.__seen")) << at.x << "," << at.y
        << " " << page("document.getElementById('status').textContent").toString();
    ASSERT_TRUE(pumpUntil([&] { return drop.selectionOwned(); }, 15000));
    const auto uris = drop.read("text/uri-list");
    ASSERT_TRUE(uris.has_value());
    const auto uri = juce::String(uris->bytes).upToFirstOccurrenceOf("\r\n", false, false);
    const juce::File file(juce::URL::removeEscapeChars(uri.fromFirstOccurrenceOf("file://", false, false)));
    EXPECT_EQ(file.getFileName(), "Helmdeck C Diatonic.mid");
    juce::MemoryBlock onDisk;
    ASSERT_TRUE(file.loadFileAsData(onDisk));
    // Compared with the export made earlier in this test, in both size and content.
    EXPECT_EQ(onDisk, exportedBytes.getMemoryBlock());
    const auto midi = drop.read("audio/midi");
    ASSERT_TRUE(midi.has_value());
    EXPECT_EQ(juce::MemoryBlock(midi->bytes.data(), midi->bytes.size()), exportedBytes.getMemoryBlock());

    const int endsBefore = editortest::countOf(editortest::bridgeLog(), "dragMidiFile drag ended");
    drop.button(false, at.x + 40, at.y - 60);
    EXPECT_TRUE(logGains("dragMidiFile drag ended", endsBefore));
    // The view's own: the plug-in never hears of it, and the page's strip is as it was.
    EXPECT_TRUE(lastHeard("dragMidiFile").isEmpty());
    EXPECT_EQ(page("[...document.querySelectorAll('#progression .step .play strong')].map((e) => "
                   "e.textContent).join(' ')")
                  .toString(),
              "C Am F");
}
