#include "processor/HarmoviaProcessor.h"

#include "BuildInfo.h"
#include "diagnostics/DiagLog.h"
#include "harmony/ScaleModel.h"
#include "processor/SketchpadNodeParameter.h"
#include "shared/SharedScaleState.h"

HarmoviaProcessor::HarmoviaProcessor(std::shared_ptr<MidiPortSystem> ports)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      router(std::move(ports)), engine(router, [this] { return params.scaleClass->getIndex(); }),
      outbox({[this](const juce::String& portId, const juce::MidiMessage& message)
              { router.send(portId, message); },
              [](const char* line) { DiagLog::log(juce::String::fromUTF8(line)); },
              [this](std::uint64_t ticket, const char* text, size_t size)
              {
                  GenerationLogBatch batch;
                  batch.assignRaw(text, size);
                  engine.generationLog.write(ticket, std::move(batch));
              }}),
      parameters(*this, nullptr, "PARAMS", params.createLayout())
{
    engine.setRealTimeOutbox(&outbox);
    for (size_t scaleClass = 0; scaleClass < abletonIndexByClass.size(); ++scaleClass)
        abletonIndexByClass[scaleClass] = harmony::abletonScaleIndex(harmony::scaleClassTokens[scaleClass]);
    // Made here, so that the audio thread never is the first to need it (it opens a file).
    SharedScaleState::getInstance();

    random.setSeedRandomly();

    const juce::String rule = juce::String::repeatedString("=", 40);
    DiagLog::log(rule);
    DiagLog::log("PLUGIN INSTANCE CREATED - NEW SESSION");
    DiagLog::log(rule);

    params.sketchpadNode->owner.store(&pageState);
}

HarmoviaProcessor::~HarmoviaProcessor()
{
    // No note hangs on an external synth once the plug-in is gone.
    engine.endNotes(helmdeck::NotesAt::everyOutput, helmdeck::NoteEnd::destruction);
}

const juce::String HarmoviaProcessor::getName() const
{
    return JucePlugin_Name;
}

void HarmoviaProcessor::prepareToPlay(double, int) {}

void HarmoviaProcessor::releaseResources()
{
    // The host stops calling blocks: what sounds on the DAW track is ended at the start of the
    // next block it calls, and the next chord plays afresh.
    engine.endNotes(helmdeck::NotesAt::dawTrack, helmdeck::NoteEnd::releaseResources);
}

double HarmoviaProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool HarmoviaProcessor::acceptsMidi() const
{
    return true;
}

bool HarmoviaProcessor::producesMidi() const
{
    return true;
}

bool HarmoviaProcessor::isMidiEffect() const
{
    return false;
}

bool HarmoviaProcessor::hasEditor() const
{
    return true;
}

int HarmoviaProcessor::getNumPrograms()
{
    return 1;
}

int HarmoviaProcessor::getCurrentProgram()
{
    return 0;
}

void HarmoviaProcessor::setCurrentProgram(int) {}

const juce::String HarmoviaProcessor::getProgramName(int)
{
    return {};
}

void HarmoviaProcessor::changeProgramName(int, const juce::String&) {}

bool HarmoviaProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // An absent or disabled bus is the empty set, which is not stereo.
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo();
}

void HarmoviaProcessor::makeChordCurrent(const juce::String& name, int root, juce::uint16 pitchClassMask,
                                         const juce::Array<int>& voicing, bool strike)
{
    engine.setChord(name, root, pitchClassMask, voicing, strike);
    SharedScaleState::getInstance().updateChord(root, pitchClassMask, name);
}

bool HarmoviaProcessor::tryMakeChordCurrentInBlock(const juce::String& name, int root,
                                                   juce::uint16 pitchClassMask,
                                                   const juce::Array<int>& voicing,
                                                   helmdeck::BlockPosition at)
{
    if (!engine.trySetChordInBlock(name, root, pitchClassMask, voicing, at))
        return false;
    SharedScaleState::getInstance().updateChord(root, pitchClassMask, name);
    return true;
}

void HarmoviaProcessor::announceScale(int root, int abletonScaleIndex)
{
    events.queueScaleAnnouncement(root, abletonScaleIndex);
}

void HarmoviaProcessor::handleScaleChange(const juce::String& name)
{
    events.requestScaleAnnouncement(harmony::parseRootFromScaleName(name),
                                    harmony::abletonScaleIndex(harmony::parseScaleClassFromScaleName(name)));
}

void HarmoviaProcessor::setSketchpadNodes(const juce::String& json)
{
    if (auto nodes = helmdeck::PageState::parseSketchpadNodes(json))
        pageState.setSketchpadNodeList(std::move(*nodes));
}

// Called by the plug-in wrapper to make an instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HarmoviaProcessor();
}
