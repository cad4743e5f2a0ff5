/*
 * Runs webview::WebView inside the test process on an X display and checks how it serves its
 * scheme, hands back script results, drops pending answers when destroyed and keeps page storage.
 * Each view takes its resources from a TestSite, which answers by path and records what was asked.
 * Tests wait for the page before they evaluate script, since both the load and the answers need
 * the event loop to run. The storage test also launches this same program under another name, to
 * run a reader test that is otherwise skipped.
 */
#include "EditorTestSupport.h"

#include "viewprocess/WebView.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

#include <gtk/gtk.h>

namespace
{
using editortest::evaluate;
using editortest::waitForPage;

// The first document of a view is an empty one; wait for ours.
const char* const pageIsUp = "location.href === 'helmdeck://app/' && document.readyState === 'complete'";

const char* const testInitScript = "window.__testInit = 'ran';";

// The head script notes at parse time whether the init script has already run; a later look could
// not tell the order. window.results is assigned only after the three probes have settled, so its
// presence marks the end of the work. probe turns a rejected fetch into an object with "failed",
// so one failing path doesn't stop the others.
const char* const indexPage = R"(<!DOCTYPE html>
<html><head><script>window.sawInitAtParse = window.__testInit === 'ran';</script></head>
<body><iframe src="/frame.html"></iframe><script>
async function probe(path) {
  try {
    const r = await fetch(path);
    const body = await r.text();
    return { status: r.status, type: r.headers.get('content-type'), cache: r.headers.get('cache-control'),
             cors: r.headers.get('access-control-allow-origin'), body: body };
  } catch (e) { return { failed: String(e) }; }
}
window.addEventListener('load', async () => {
  let frameInit;
  try { frameInit = frames[0].__testInit === undefined ? 'absent' : 'present'; } catch (e) { frameInit = 'error'; }
  window.results = { json: await probe('/data.json'), missing: await probe('/missing.txt'),
                     boom: await probe('/boom'), frameInit: frameInit };
});
</script></body></html>)";

webview::LocalResource resource(const std::string& text, const std::string& type)
{
    // Copies the characters without a terminating null, so the body has exactly the length of the
    // text.
    return {std::vector<char>(text.begin(), text.end()), type};
}

struct TestSite
{
    std::vector<std::string> requests;

    // Covers the three outcomes a view has to handle: a resource, nullopt for an unknown path, and
    // an exception. The page is expected to see them as status 200, status 404 and a rejected
    // fetch.
    std::optional<webview::LocalResource> fetch(const std::string& path)
    {
        requests.push_back(path);
        if (path == "/" || path == "/index.html")
            return resource(indexPage, "text/html");
        if (path == "/frame.html")
            return resource("<!DOCTYPE html><p>frame</p>", "text/html");
        if (path == "/data.json")
            return resource(R"({"answer":42})", "application/json");
        if (path == "/boom")
            throw std::runtime_error("disk on fire");
        return std::nullopt;
    }
};

class DisplayWebView : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Must precede GTK's initialisation, which opens the display with one of the allowed
        // backends. In a Wayland session GDK could otherwise choose Wayland.
        gdk_set_allowed_backends("x11");
        // The _check variant returns false when no display can be opened, where gtk_init would end
        // the program.
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need an X display";
    }

    std::unique_ptr<webview::WebView> makeView(TestSite& site, const std::string& userAgent = {})
    {
        webview::WebView::Options options;
        options.enableDebugMode = true;
        options.customUserAgent = userAgent;
        // Holds the site by reference, so the site must outlive the view. The tests declare it
        // first, which destroys it last.
        options.fetchResource = [&site](const std::string& path) { return site.fetch(path); };
        auto view = std::make_unique<webview::WebView>(options);
        view->addInitScript(testInitScript);
        return view;
    }
};

TEST_F(DisplayWebView, ServesTheSchemeWithTypeHeadersMissingAndFailedAnswers)
{
    TestSite site;
    auto view = makeView(site, "HelmdeckTestAgent/1.0");
    ASSERT_TRUE(view->loaded());
    ASSERT_TRUE(waitForPage(*view, "window.results", 15000));

    EXPECT_EQ(site.requests.front(), "/");

    const auto results = evaluate(*view, "window.results");
    ASSERT_TRUE(results.error.isEmpty()) << results.error;
    const auto& json = results.value["json"];
    EXPECT_EQ(static_cast<int>(json["status"]), 200);
    EXPECT_EQ(json["type"].toString(), "application/json");
    EXPECT_EQ(json["cache"].toString(), "no-store");
    EXPECT_EQ(json["cors"].toString(), "*");
    EXPECT_EQ(json["body"].toString(), R"({"answer":42})");

    const auto& missing = results.value["missing"];
    EXPECT_EQ(static_cast<int>(missing["status"]), 404);
    EXPECT_EQ(missing["body"].toString(), "");

    // An error answer with a status, such as 500, would not do: fetch would resolve, probe would
    // return a status, and "failed" would be missing.
    EXPECT_TRUE(results.value["boom"].hasProperty("failed")) << juce::JSON::toString(results.value["boom"]);

    const auto page =
        evaluate(*view, "({ href: location.href, agent: navigator.userAgent, "
                        "atParse: window.sawInitAtParse, frameInit: window.results.frameInit })");
    EXPECT_EQ(page.value["href"].toString(), webview::WebView::resourceRootUrl);
    EXPECT_EQ(page.value["agent"].toString(), "HelmdeckTestAgent/1.0");
    // The init script runs before the page's own scripts, and only in the top frame.
    EXPECT_TRUE(static_cast<bool>(page.value["atParse"]));
    // "absent" also shows that the page could look into the frame; a refused access would have
    // given "error".
    EXPECT_EQ(page.value["frameInit"].toString(), "absent");
}

TEST_F(DisplayWebView, EvaluationHandsBackParsedJsonOrTheError)
{
    TestSite site;
    auto view = makeView(site);
    ASSERT_TRUE(waitForPage(*view, pageIsUp, 15000));

    struct Case
    {
        const char* script;
        // An empty string here means success with a void value, which is how undefined comes back.
        const char* expectedJson; // nullptr: an error is expected
        const char* errorPart;
    };
    const Case cases[] = {
        {"1 + 1", "2", nullptr},
        {"'a\\'b'", "\"a'b\"", nullptr},
        {"({ list: [1, 'x', true], nested: { k: null } })",
         R"({"list": [1, "x", true], "nested": {"k": null}})", nullptr},
        {"[{ type: 'loaded', data: '' }]", R"([{"type": "loaded", "data": ""}])", nullptr},
        {"undefined", "", nullptr},
        {"throw new Error('boom')", nullptr, "boom"},
        {"Promise.resolve(1)", nullptr, "Unsupported"},
        {"this is not javascript", nullptr, "Error"},
        // Handed back as an error, not to a parser that would recurse until the stack runs out.
        {"(() => { let a = []; for (let i = 0; i < 20000; ++i) a = [a]; return a; })()", nullptr,
         "nested too deep"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.script);
        const auto result = evaluate(*view, c.script);
        ASSERT_TRUE(result.finished);
        if (c.expectedJson == nullptr)
        {
            EXPECT_TRUE(result.error.contains(c.errorPart)) << result.error;
            EXPECT_TRUE(result.value.isVoid());
            continue;
        }
        EXPECT_TRUE(result.error.isEmpty()) << result.error;
        // Expected and actual values are both printed by the same JSON writer, so the spacing in
        // the table doesn't matter.
        if (juce::String(c.expectedJson).isEmpty())
            EXPECT_TRUE(result.value.isVoid());
        else
            EXPECT_EQ(juce::JSON::toString(result.value, true),
                      juce::JSON::toString(juce::JSON::fromString(c.expectedJson), true));
    }
}

TEST_F(DisplayWebView, CompletionNeverRunsForAViewDestroyedBeforeTheAnswer)
{
    TestSite site;
    auto view = makeView(site);
    ASSERT_TRUE(waitForPage(*view, pageIsUp, 15000));

    // Shared with each callback, so a late one would still count into live memory and show up as a
    // failed check.
    auto answered = std::make_shared<int>(0);
    // The loop isn't pumped between these calls and the reset, so the answers are still
    // outstanding when the view goes.
    for (int i = 0; i < 20; ++i)
        view->evaluateJavascript("[1, 2, 3]",
                                 [answered](const juce::var&, const juce::String&) { ++*answered; });
    view.reset();
    // Gives late answers time to arrive; without it a count of 0 would prove nothing.
    editortest::pumpFor(500);
    EXPECT_EQ(*answered, 0);
}

// Run by the test below as another program, on the same home folder.
TEST_F(DisplayWebView, StorageReaderInAnotherProgram)
{
    // Set only by the command in the next test. In an ordinary run nothing has stored the value
    // for certain, so the test is skipped.
    if (juce::SystemStats::getEnvironmentVariable("HELMDECK_STORAGE_READER", {}).isEmpty())
        GTEST_SKIP() << "run by PageStorageLivesInOneFolderWhateverTheProgram";
    TestSite site;
    auto view = makeView(site);
    ASSERT_TRUE(waitForPage(*view, pageIsUp, 15000));
    const auto read = evaluate(*view, "localStorage.getItem('sketchpad-nodes')");
    EXPECT_EQ(read.value.toString(), "kept") << read.error;
}

TEST_F(DisplayWebView, PageStorageLivesInOneFolderWhateverTheProgram)
{
    // No part of this path comes from the program's name, which is what lets different programs
    // share it.
    const juce::File expected = juce::File(juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {}))
                                    .getChildFile("Harmovia/Helmdeck");
    EXPECT_EQ(webview::WebView::storageFolder(), expected.getFullPathName());

    {
        // The scope destroys this view before the next is made, so the value has to come from
        // storage and not from a page still open.
        TestSite site;
        auto view = makeView(site);
        ASSERT_TRUE(waitForPage(*view, pageIsUp, 15000));
        const auto stored = evaluate(*view, "localStorage.setItem('sketchpad-nodes', 'kept'); 1");
        ASSERT_TRUE(stored.error.isEmpty()) << stored.error;
    }
    // Lets work left over from the destroyed view finish before another view opens the same
    // storage.
    editortest::pumpFor(300);

    // A later view of this process reads it back.
    {
        TestSite site;
        auto view = makeView(site);
        ASSERT_TRUE(waitForPage(*view, pageIsUp, 15000));
        EXPECT_EQ(evaluate(*view, "localStorage.getItem('sketchpad-nodes')").value.toString(), "kept");
    }
    editortest::pumpFor(300);
    EXPECT_TRUE(expected.isDirectory());

    // So does a program of another name, as when the musician moves to another host.
    const auto otherHost =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("another-host", "");
    // A link runs the same binary under a different name, so no second program has to be built.
    ASSERT_TRUE(juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                    .createSymbolicLink(otherHost, true));
    // Hands the child this process's home, so both look at the same storage. The echo puts the
    // exit status into the text, where it can be checked along with the test output.
    const auto output = editortest::runCommand(
        "HELMDECK_STORAGE_READER=1 HELMDECK_TEST_HOME='" +
        juce::SystemStats::getEnvironmentVariable("HOME", {}).toStdString() + "' '" +
        otherHost.getFullPathName().toStdString() +
        "' --gtest_filter=DisplayWebView.StorageReaderInAnotherProgram 2>&1; echo \"exit=$?\"");
    otherHost.deleteFile();
    // The exit status alone isn't enough: a skipped test, or a filter that matches nothing, also
    // exits with 0 but doesn't report one passed test.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
}
} // namespace
