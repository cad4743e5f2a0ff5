#pragma once

#include "webview/WebViewHandle.h"

// The functions the editor puts into its web view handle's slots, one per page message type.
// The user data is the HarmoviaEditor; each returns at once on a null payload or editor.
// Message thread only.

void midiOutputCallbackBridge(const char* portId, const unsigned char* bytes, int length, void* userData);
void scaleChangedCallbackBridge(const char* name, void* userData);
void chordChangedCallbackBridge(const char* json, void* userData);
void midiOutputsChangedCallbackBridge(const char* json, void* userData);
void nextChordSettingsChangedCallbackBridge(const char* json, void* userData);
void tablatureChangedCallbackBridge(const char* json, void* userData);
void availableChordsChangedCallbackBridge(const char* json, void* userData);
void availableScalesChangedCallbackBridge(const char* json, void* userData);
void availablePivotModulationsChangedCallbackBridge(const char* json, void* userData);
void sketchpadNodesChangedCallbackBridge(const char* json, void* userData);
void sketchpadNodeSelectedCallbackBridge(const char* nodeId, void* userData);
void panicCallbackBridge(const char* json, void* userData);
void dawScaleAnnouncementChangedCallbackBridge(const char* json, void* userData);
void saveMidiFileCallbackBridge(const char* json, void* userData);
void keyChangedCallbackBridge(const char* json, void* userData);

// The bridge for each page message's slot.
WebViewHandle::MessageCallback bridgeFor(PageMessage message);
