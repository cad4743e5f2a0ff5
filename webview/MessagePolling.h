#pragma once

#include "webview/PageOrigin.h"
#include "webview/WebViewHandle.h"

#include <juce_core/juce_core.h>

// The native half of the page bridge: the page queues its messages, the editor's timer drains
// them and hands each one to the handle's callback slot of its type.

// Pumps GTK's main loop (bounded), gives the page the message handlers once per process, and
// starts the drain, whose result is dispatched when it arrives in a later pump. Accepts null.
void pollWebViewMessages(WebViewHandle* handle);

// Hands one drain result to the handle's slots: "loaded" sets pageLoaded, "midiOutput" is
// decoded into bytes, the other types pass their payload text on. Empty payloads are dropped,
// except an empty sketchpad selection, which means the page deselected.
void dispatchWebViewMessages(WebViewHandle& handle, const juce::var& result, const juce::String& error);
