#pragma once

#include <juce_core/juce_core.h>

// True when a document at this address is the page the editor shows: a page on our resource
// scheme, or one on exactly the hosted copy's origin (scheme, host and port, the scheme's
// default port filled in). An empty base trusts the resource scheme alone.
bool isOurPageUri(const juce::String& documentUri, const juce::String& hostedBaseUrl);
