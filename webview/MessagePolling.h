#pragma once

#include "webview/PageOrigin.h"
#include "webview/WebViewHandle.h"

#include <juce_core/juce_core.h>

// The native half of the page bridge. The view process relays each page message as it is
// posted (and drains the page's queue for what nobody relayed); here each one is handed to the
// handle's callback slot of its type.

// Gives the page the message handlers once per process. The editor's timer calls it on every
// ready tick. Accepts null.
void pollWebViewMessages(WebViewHandle* handle);

// Hands one page message to the handle's slots: "loaded" sets pageLoaded, "midiOutput" is
// decoded into bytes, the other types pass their payload text on. Empty payloads are dropped,
// except an empty sketchpad selection, which means the page deselected.
void dispatchPageMessage(WebViewHandle& handle, const juce::String& type, const juce::String& data);

// The largest payload a page message may carry: far more than any settings, list or progression
// the page writes, small enough that one message cannot keep the message thread busy. A larger
// one is dropped with a log line.
inline constexpr size_t maxPageMessageBytes = 4 * 1024 * 1024;
// The same for the payloads that are parsed into lists and chords (all but the next-chord
// settings and the tablature, which are stored as they are): parsing 1 MB takes JUCE's parser
// some 25 ms, and what those lists may hold fits many times over.
inline constexpr size_t maxParsedPageMessageBytes = 1024 * 1024;

// The same for a whole drained batch, envelope by envelope; a broken envelope is logged and
// skipped, and the batch goes on.
void dispatchWebViewMessages(WebViewHandle& handle, const juce::var& result, const juce::String& error);
