# JUCE 7.0.5's VST3 wrapper reads the private trailer that it appends to every saved state
# (a zero int64, a value tree "JUCEPrivateData", the tree's size as int64, "JUCEPrivateData")
# before the plug-in sees the state, and trusts what it reads: a damaged size field makes it read
# outside the block, and the tree goes to ValueTree::readFromData unchecked (a deep tree
# overflows the stack, counts of 2^31 run for a minute and take gigabytes).
#
# The VST3 bundle is therefore built from a copy of the wrapper with one block of
# setStateInformation replaced: the trailer is read only when its size fits the block and the
# tree passes the plug-in's own stream check (isCompleteValueTreeStream). Otherwise the trailer
# is left unread and the whole block goes to the plug-in, whose reader takes its own tree from
# the start of the block and ignores what follows. States that JUCE itself wrote are read
# exactly as before. The copy is made at configure time from the installed module; if that
# module's text differs from the one the patch was written for, configuring stops here.

include(${CMAKE_CURRENT_LIST_DIR}/PatchedJuceClientFile.cmake)

set(_helmdeck_original [[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
]])
set(_helmdeck_checked_block [[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // Helmdeck (cmake/CheckedVst3PrivateState.cmake): read the trailer only when
                // its size fits and its tree passes the stream check; otherwise leave it and
                // hand the whole block to the plug-in.
                const auto trailerSize = (uint64) (jucePrivDataIdentifierSize + 2 * sizeof (uint64));
                const bool sizeFits = size >= trailerSize && privateDataSize <= size - trailerSize;
                const auto* privateData =
                    sizeFits ? buffer + (size_t) (size - jucePrivDataIdentifierSize - sizeof (uint64) - privateDataSize)
                             : nullptr;

                if (sizeFits && (privateDataSize == 0
                                 || ::isCompleteValueTreeStream (privateData, (size_t) privateDataSize)))
                {
                    size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);

                    if (privateDataSize > 0)
                        setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                    size -= sizeof (uint64);
                }
]])

helmdeck_patch_juce_client_file(
    TARGET juce_audio_plugin_client_VST3
    ENTRY juce_audio_plugin_client_VST3.cpp
    CLIENT VST3/juce_VST3_Wrapper.cpp
    ORIGINAL "${_helmdeck_original}"
    REPLACEMENT "${_helmdeck_checked_block}"
    HEADER processor/StateStreamCheck.h
    SCRIPT cmake/CheckedVst3PrivateState.cmake
    WHAT "the private-state block of setStateInformation")
