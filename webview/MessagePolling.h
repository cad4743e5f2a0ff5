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

// The same for a whole drained batch, envelope by envelope; a broken envelope ends the batch.
void dispatchWebViewMessages(WebViewHandle& handle, const juce::var& result, const juce::String& error);
