# JUCE 7.0.5's LV2 wrapper restores a saved state from its base64 text with
# MemoryBlock::fromBase64Encoding, which sizes the block from the length before the dot
# unchecked: a damaged session with a length of -1 throws std::bad_alloc inside the host, a large
# one allocates gigabytes. The LV2 plug-in is therefore built from a copy of the wrapper whose
# state restore first checks that the characters hold the length (isBase64LengthHeld); a text
# that fails is left unread and the plug-in keeps the state it has. Texts JUCE wrote are read
# exactly as before.

include(${CMAKE_CURRENT_LIST_DIR}/PatchedJuceClientFile.cmake)

set(_helmdeck_original [[
        if (type != mLV2_ATOM__String)
            return LV2_STATE_ERR_BAD_TYPE;

        String text (static_cast<const char*> (data), (size_t) size);
]])
set(_helmdeck_checked_block [[
        if (type != mLV2_ATOM__String)
            return LV2_STATE_ERR_BAD_TYPE;

        // Helmdeck (cmake/CheckedLv2State.cmake): a length its characters cannot hold is a
        // damaged state, left unread.
        if (! ::isBase64LengthHeld (static_cast<const char*> (data), (size_t) size))
            return LV2_STATE_ERR_UNKNOWN;

        String text (static_cast<const char*> (data), (size_t) size);
]])

helmdeck_patch_juce_client_file(
    TARGET juce_audio_plugin_client_LV2
    ENTRY juce_audio_plugin_client_LV2.cpp
    CLIENT LV2/juce_LV2_Client.cpp
    ORIGINAL "${_helmdeck_original}"
    REPLACEMENT "${_helmdeck_checked_block}"
    HEADER processor/Base64LengthCheck.h
    SCRIPT cmake/CheckedLv2State.cmake
    WHAT "the state text's decoding in retrieve")
