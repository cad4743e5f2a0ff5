/*
 * Pins down, character for character in many cases, the JavaScript text that pagescripts builds
 * for the web page, then tests the strict JSON check on its own. Values reach a script in two
 * ways. Names, scales, keys and the port list go inside single-quoted strings and so must be
 * escaped. Saved JSON is pasted in as a bare expression, so it has to be exactly one valid value
 * or no script is returned. Expected texts are compared whole, so a change of even one space in a
 * script has to be repeated here.
 */
#include "webview/PageScripts.h"
#include "webview/StrictJsonCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Decodes explicitly because JUCE's plain char pointer constructor is meant for ASCII, while the
// tables below hold accented letters and U+2028 as raw UTF-8 bytes.
juce::String u8(const char* text)
{
    return juce::String::fromUTF8(text);
}

// The name comes first and the identifier second; both are decoded as UTF-8.
juce::MidiDeviceInfo port(const char* name, const char* id)
{
    return juce::MidiDeviceInfo(u8(name), u8(id));
}
} // namespace

TEST(PageScripts, DrainScriptIsTheFixedText)
{
    // The script takes the queue and puts a new empty array in its place before returning the old
    // one, so a second drain does not return the same messages. A page without a queue yet yields
    // an empty array.
    EXPECT_EQ(pagescripts::drainScript(),
              "(function(){var q=window.__pluginMsgQueue||[];window.__pluginMsgQueue=[];return q;})()");
}

TEST(PageScripts, EachWatcherIsItsOwnEmbeddedScript)
{
    using W = pagescripts::Watcher;
    // Pairs each watcher with the global flag its script must mention. A switch that returned the
    // wrong script for a value would fail here, because the flags all differ.
    const std::pair<W, const char*> table[] = {
        {W::scale, "window.__scaleWatcherInstalled"},
        {W::chord, "window.__chordWatcherInstalled"},
        {W::midiOutputs, "window.__midiOutputsWatcherInstalled"},
        {W::availableChords, "window.__availableChordsWatcherInstalled"},
        {W::availableScales, "window.__availableScalesWatcherInstalled"},
        {W::availablePivotModulations, "window.__availablePivotModulationsWatcherInstalled"},
        {W::nextChordSettings, "window.__nextChordSettingsWatcherInstalled"},
        {W::tablature, "window.__tablatureWatcherInstalled"},
        {W::sketchpadNodes, "window.__sketchpadNodesWatcherInstalled"},
        {W::sketchpadSelection, "window.__sketchpadSelectionWatcherInstalled"},
    };
    for (const auto& [watcher, flag] : table)
    {
        const auto script = pagescripts::watcherScript(watcher);
        // Adds the flag to a failure message, since the expectations in this loop share the same
        // lines for all ten rows.
        SCOPED_TRACE(flag);
        EXPECT_TRUE(script.contains(flag));
        // Evaluated as one statement: it must end with the call, not with a stray newline.
        EXPECT_TRUE(script.endsWith("})();"));
    }
    EXPECT_TRUE(
        pagescripts::pluginModeInitScript().contains("[Plugin] All init scripts installed (combined mode)"));
    // The shim has to carry the WebKit message handler path, and the MIDI access hook must stay
    // out of it.
    EXPECT_TRUE(pagescripts::messageShimScript().contains("window.webkit.messageHandlers"));
    EXPECT_FALSE(pagescripts::messageShimScript().contains("requestMIDIAccess"));
}

TEST(PageScripts, SingleQuotedValuesAreEscaped)
{
    // Characters must be escaped one by one from the original input. The two characters \' become
    // four, \\\', because the backslash is doubled and the quote gets its own. Escaping quotes
    // first and backslashes afterwards would double the added backslash too. Double quotes and
    // accented letters pass unchanged, as they are harmless between single quotes.
    const std::pair<const char*, const char*> table[] = {
        {"c_diatonic", "c_diatonic"},
        {"it's", "it\\'s"},
        {"back\\slash", "back\\\\slash"},
        {"\\'", "\\\\\\'"},
        {"two\nlines\r", "two\\nlines\\r"},
        {"sep\xE2\x80\xA8par\xE2\x80\xA9", "sep\\u2028par\\u2029"},
        {"caf\xC3\xA9 \"x\"", "caf\xC3\xA9 \"x\""},
        {"", ""},
    };
    for (const auto& [in, out] : table)
        EXPECT_EQ(pagescripts::escapeForSingleQuotes(u8(in)), u8(out)) << in;
}

TEST(PageScripts, PushedScriptTexts)
{
    // The rows also fix some choices of form. An empty voicing leaves the field out instead of
    // sending []. Tempo is rounded to two decimals, so 128.999 gives 129.00 and 60.004 gives
    // 60.00. The host scale is also stored in a global, while the processor scale is only
    // dispatched. A node index of -1 is passed through, and the badge script returns early when
    // its element already exists.
    const std::pair<juce::String, const char*> table[] = {
        {pagescripts::chordScript("Cmaj7"),
         "window.dispatchEvent(new CustomEvent('setChord', { detail: { chordName: 'Cmaj7' }}));"},
        {pagescripts::chordScript("it's"),
         "window.dispatchEvent(new CustomEvent('setChord', { detail: { chordName: 'it\\'s' }}));"},
        {pagescripts::chordScript("G/D", {50, 55, 59}),
         "window.dispatchEvent(new CustomEvent('setChord', { detail: { chordName: 'G/D', voicing: [50,55,59] "
         "}}));"},
        {pagescripts::chordScript("G", {}),
         "window.dispatchEvent(new CustomEvent('setChord', { detail: { chordName: 'G' }}));"},
        {pagescripts::hostScaleScript("fs_harmonic_minor"),
         "window.__pendingScale = 'fs_harmonic_minor'; window.dispatchEvent(new CustomEvent('setScale', { "
         "detail: "
         "{ scale: 'fs_harmonic_minor' }}));"},
        {pagescripts::processorScaleScript("octatonic_2"),
         "window.dispatchEvent(new CustomEvent('setScale', { detail: { scale: 'octatonic_2' }}));"},
        {pagescripts::tempoScript(120.2),
         "window.dispatchEvent(new CustomEvent('setBpm', { detail: { bpm: 120.20 } }));"},
        {pagescripts::tempoScript(128.999),
         "window.dispatchEvent(new CustomEvent('setBpm', { detail: { bpm: 129.00 } }));"},
        {pagescripts::tempoScript(60.004),
         "window.dispatchEvent(new CustomEvent('setBpm', { detail: { bpm: 60.00 } }));"},
        {pagescripts::sketchpadNodeScript("node-3", 2),
         "window.dispatchEvent(new CustomEvent('selectSketchpadNode', { detail: { nodeId: 'node-3', index: 2 "
         "} }));"},
        {pagescripts::sketchpadNodeScript("a'b\\", -1),
         "window.dispatchEvent(new CustomEvent('selectSketchpadNode', { detail: { nodeId: 'a\\'b\\\\', "
         "index: -1 } "
         "}));"},
        {pagescripts::versionScript("v1.1.5", "Apr 24 2026 15:49:41"),
         "window.__pluginVersion = 'v1.1.5';window.__pluginBuild = 'Apr 24 2026 "
         "15:49:41';console.log('[Plugin] "
         "Version injected:', window.__pluginVersion);"},
        {pagescripts::buildBadgeScript("v1.1.5 | Apr 24 2026 15:49:41"),
         "(function(){if(document.getElementById('plugin-build-info'))return;var "
         "badge=document.createElement('div');badge.id='plugin-build-info';badge.textContent='v1.1.5 | Apr "
         "24 2026 "
         "15:49:41';badge.style.cssText='position:fixed; bottom:8px; right:8px; background:rgba(0,0,0,0.7); "
         "color:rgba(255,255,255,0.8); padding:4px 10px; border-radius:4px; font-size:11px; "
         "font-family:monospace; "
         "z-index:99999; cursor:pointer;';badge.addEventListener('click',function(){window.dispatchEvent(new "
         "CustomEvent('showKnownIssues'));});document.body.appendChild(badge);console.log('[Plugin] Build "
         "info "
         "injected');})();"},
    };
    for (const auto& [script, expected] : table)
        EXPECT_EQ(script, u8(expected));
}

TEST(PageScripts, LongValuesAreNeverCut)
{
    // 5000 characters is far longer than a real chord or scale name, so a fixed-size formatting
    // buffer would show up as a shortened script.
    const auto name = juce::String::repeatedString("x", 5000);
    EXPECT_EQ(pagescripts::chordScript(name),
              "window.dispatchEvent(new CustomEvent('setChord', { detail: { chordName: '" + name + "' }}));");
    EXPECT_EQ(pagescripts::hostScaleScript(name), "window.__pendingScale = '" + name +
                                                      "'; window.dispatchEvent(new CustomEvent('setScale', { "
                                                      "detail: { scale: '" +
                                                      name + "' }}));");
    // 1e300 prints as 301 digits, then ".00" adds 3, and the fixed text around the number is 71
    // characters. Only the length is checked, because the digits after the first few depend on the
    // binary value.
    EXPECT_EQ(pagescripts::tempoScript(1.0e300).length(), 301 + 3 + 71);
}

TEST(PageScripts, TheDawScaleAnnouncementIsSetForAPageListeningOrNot)
{
    // The global is assigned before the event is dispatched: a page already listening gets the
    // event, and one that starts later can still read the value.
    EXPECT_EQ(pagescripts::dawScaleAnnouncementScript(false),
              "window.__dawScaleAnnouncement = false; window.dispatchEvent(new "
              "CustomEvent('setDawScaleAnnouncement', "
              "{ detail: { announce: false }}));");
    EXPECT_TRUE(pagescripts::dawScaleAnnouncementScript(true).contains("announce: true"));
}

TEST(PageScripts, TheKeyIsSetForAPageListeningOrNot)
{
    // Uses the same pair of global and event, with the key repeated in both places. The colon and
    // the sharp sign need no escaping.
    EXPECT_EQ(
        pagescripts::keyScript("fs_diatonic:D#"),
        "window.__pendingKey = 'fs_diatonic:D#'; window.dispatchEvent(new CustomEvent('setKey', { detail: { "
        "key: 'fs_diatonic:D#' }}));");
}

TEST(PageScripts, PortListIsCompactJsonInASingleQuotedString)
{
    // The DAW track is always there, first.
    EXPECT_EQ(pagescripts::portListScript({}),
              "window.__updateMidiPorts('[{\"id\":\"helmdeck:daw-track\",\"name\":\"DAW track (Helmdeck MIDI "
              "out)\"}]');");

    // These ports carry characters that matter to JSON, to the JavaScript string, or to both:
    // double and single quotes, backslashes, a tab, a line break and a control character.
    juce::Array<juce::MidiDeviceInfo> ports;
    ports.add(port("Synth A", "128:0"));
    ports.add(port("He said \"hi\" \\ it's", "id'\\"));
    ports.add(port("tab\tline\nend\x01", "x"));
    EXPECT_EQ(
        pagescripts::portListScript(ports),
        u8("window.__updateMidiPorts('[{\"id\":\"helmdeck:daw-track\",\"name\":\"DAW track (Helmdeck MIDI "
           "out)\"},{\"id\":\"128:0\",\"name\":\"Synth A\"},"
           "{\"id\":\"id\\'\\\\\\\\\",\"name\":\"He said \\\\\"hi\\\\\" \\\\\\\\ it\\'s\"},"
           "{\"id\":\"x\",\"name\":\"tab\\\\tline\\\\nend\\\\u0001\"}]');"));
}

TEST(PageScripts, SavedTextsAreInsertedAsTheyAre)
{
    // No quotes surround the text here: the JSON itself serves as a JavaScript expression, so its
    // double quotes stay unescaped.
    EXPECT_EQ(pagescripts::savedMidiOutputsScript("[{\"type\":\"current_chord\",\"channel\":0}]"),
              u8("(function(){try{window.dispatchEvent(new "
                 "CustomEvent('setMidiOutputs',{detail:{midiOutputs:[{\"type\":\"current_chord\",\"channel\":"
                 "0}]}}));}"
                 "catch(e){}})();"));
    // The leading space and the trailing line break are kept, which shows that the text is checked
    // but not trimmed or reformatted.
    EXPECT_EQ(
        pagescripts::savedNextChordSettingsScript(" {\"mode\": \"random\"}\n"),
        u8("(function(){try{window.dispatchEvent(new CustomEvent('setNextChordSettings',{detail: {\"mode\": "
           "\"random\"}\n}));}catch(e){}})();"));
    // The parsed value is held in t, so the pending global and the event share one array and the
    // text is pasted once.
    EXPECT_EQ(pagescripts::savedTablatureScript("[[0,2],[3]]"),
              u8("(function(){try{const t=[[0,2],[3]];window.__pendingTablature=t;window.dispatchEvent(new "
                 "CustomEvent('setTablature',{detail:{tablature:t}}));}catch(e){}})();"));
    // Inside a string a line separator is legal JSON; escaped, it stays legal for any engine.
    EXPECT_EQ(
        pagescripts::savedTablatureScript(u8("[\"a\xE2\x80\xA8\"]")),
        u8("(function(){try{const t=[\"a\\u2028\"];window.__pendingTablature=t;window.dispatchEvent(new "
           "CustomEvent('setTablature',{detail:{tablature:t}}));}catch(e){}})();"));
}

TEST(PageScripts, SavedTextsThatAreNotExactlyOneJsonValueAreNotSent)
{
    // Several rows are valid JavaScript but not JSON, such as a trailing comma, single-quoted or
    // bare keys, and NaN. Others start with a complete value and go on, and one of those would
    // close the surrounding call and add a statement. Empty and blank texts are refused as well,
    // since they hold no value at all.
    const char* rejected[] = {
        "",
        "   ",
        "[1]x",
        "[1]}));alert(1);//",
        "{\"a\":1}}",
        "[1] // comment",
        "[1]\n[2]",
        "[1,]",
        "{'a':1}",
        "{a:1}",
        "01",
        "NaN",
        "[1",
        "\"unterminated",
        "\"bad \\x escape\"",
        "\"short \\u12\"",
        "\"raw\nnewline\"",
        "tru",
        "-",
        "1.",
        "1e",
        "undefined",
    };
    for (const auto* text : rejected)
    {
        SCOPED_TRACE(text);
        // The refusal is an empty optional, not an empty script, so a caller must test the result
        // before using it.
        EXPECT_FALSE(pagescripts::savedMidiOutputsScript(text).has_value());
        EXPECT_FALSE(pagescripts::savedNextChordSettingsScript(text).has_value());
        EXPECT_FALSE(pagescripts::savedTablatureScript(text).has_value());
    }
}

TEST(PageScripts, SavedSketchpadNodesArePushedAsTheListOrNotAtAll)
{
    // Builds the expected script around a list. Unlike the tablature event, the detail here is the
    // list itself, not an object with a named field.
    const auto pushed = [](const char* nodes)
    {
        return u8("(function(){try{const n=") + u8(nodes) +
               u8(";window.__pendingSketchpadNodes=n;window.dispatchEvent(new "
                  "CustomEvent('setSketchpadNodes',{detail:n}));}catch(e){}})();");
    };
    // The saved text as the state holds it: JUCE's layout, quotes and line breaks inside labels
    // escaped by JSON, which the script takes as it is.
    const char* saved = "[\r\n  {\r\n    \"id\": \"n1\",\r\n    \"scaleId\": \"c_diatonic\",\r\n"
                        "    \"scaleLabel\": \"C \\\"major\\\"\",\r\n    \"chordName\": \"it's\",\r\n"
                        "    \"chordLabel\": \"two\\nlines \\\\ </script>\",\r\n    \"root\": 0\r\n  }\r\n]";
    // Empty saved text counts as an empty list and still yields a script, whereas text that is not
    // a list yields none. The separator row shows that U+2028 is the one thing rewritten inside an
    // accepted text.
    const struct
    {
        const char* saved;
        std::optional<juce::String> script;
    } table[] = {
        {"", pushed("[]")},
        {"[]", pushed("[]")},
        {saved, pushed(saved)},
        {"[{\"id\":\"a\xE2\x80\xA8\",\"root\":3}]", pushed("[{\"id\":\"a\\u2028\",\"root\":3}]")},
        // JSON, but not a list: the page would take it for one.
        {"{\"nodes\":[]}", std::nullopt},
        {" \"n1\"", std::nullopt},
        {"7", std::nullopt},
        {"null", std::nullopt},
        // Not JSON at all, or more than one value.
        {"[{\"id\":\"n1\"}", std::nullopt},
        {"[]];alert(1);//", std::nullopt},
        {"[{'id':'n1'}]", std::nullopt},
    };
    for (const auto& row : table)
        EXPECT_EQ(pagescripts::savedSketchpadNodesScript(u8(row.saved)), row.script) << row.saved;
}

TEST(StrictJsonCheck, AcceptsEveryKindOfValue)
{
    // Bare numbers, strings and literals count as complete values, not just arrays and objects.
    // The last number is 2 to the power 64, one more than an unsigned 64-bit integer holds: the
    // check judges the spelling and does not need to store the number.
    const char* accepted[] = {
        "[]",
        "{}",
        " \t\r\n[] \n",
        "0",
        "-0.5e+10",
        "1E-2",
        "\"\"",
        "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\"",
        "true",
        "false",
        "null",
        "[null,{\"a\":[true]}]",
        "{\"a\":1,\"b\":{\"c\":\"d\"}}",
        "\"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9\"", // two, three and four bytes
        "18446744073709551616",
    };
    for (const auto* text : accepted)
        EXPECT_TRUE(webview::isExactlyOneJsonValue(text)) << text;
}

TEST(StrictJsonCheck, RefusesTextThatIsNotValidUtf8)
{
    // Apart from the byte order mark, the bad bytes sit inside quoted strings, so checking quotes,
    // brackets and escapes alone is not enough to refuse them.
    const char* rejected[] = {
        "\"\xFF\"",             // never a UTF-8 byte
        "\"\xC3\"",             // a sequence cut short by the quote
        "\"\xE2\x82\"",         // the same, three bytes
        "\"\xC0\xAF\"",         // overlong "/"
        "\"\xED\xA0\x80\"",     // a UTF-16 surrogate encoded as UTF-8
        "\"\xF4\x90\x80\x80\"", // above U+10FFFF
        "[\"ok\",\"\x80\"]",    // a stray continuation byte in a later string
        "\xEF\xBB\xBF[1]",      // a byte order mark is not JSON whitespace
    };
    for (const auto* text : rejected)
        EXPECT_FALSE(webview::isExactlyOneJsonValue(text)) << text;
}

TEST(StrictJsonCheck, DeepNestingIsRefusedNotRecursedInto)
{
    // Wraps the inner text in the given number of arrays; without an inner text the innermost
    // array is empty.
    auto nested = [](size_t depth, const std::string& inner = {})
    { return std::string(depth, '[') + inner + std::string(depth, ']'); };
    // The limit is 256 open containers, with 256 itself allowed. An object counts like an array,
    // so one object around 255 arrays passes and one around 256 does not.
    EXPECT_TRUE(webview::isExactlyOneJsonValue(nested(256, "1")));
    EXPECT_FALSE(webview::isExactlyOneJsonValue(nested(257)));
    EXPECT_TRUE(webview::isExactlyOneJsonValue("{\"a\":" + nested(255) + "}"));
    EXPECT_FALSE(webview::isExactlyOneJsonValue("{\"a\":" + nested(256) + "}"));
    // The refusal has to come at the limit, before descending further, because recursing 100000
    // levels could exhaust the stack.
    EXPECT_FALSE(webview::isExactlyOneJsonValue(nested(100000)));
    // Depth counts what is open, not how many containers there are.
    std::string wide = "[";
    // Puts 100 siblings of depth 200 in one array. That makes 20001 containers, but no more than
    // 201 are open at once, so a counter that failed to go down at each closing bracket would
    // refuse it.
    for (int i = 0; i < 100; ++i)
        wide += (i > 0 ? "," : "") + nested(200);
    EXPECT_TRUE(webview::isExactlyOneJsonValue(wide + "]"));
}
