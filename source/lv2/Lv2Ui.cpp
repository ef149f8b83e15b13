// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Lv2Ui.h"

#include "JuceCompat.h"
#include "Lv2Features.h"
#include "Lv2Options.h"
#include "Lv2Plugin.h"
#include "Lv2Ports.h"
#include "PluginProcessor.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace tavo::lv2
{
namespace
{
// Runs JUCE's message loop on the calling thread: the host's window thread, in its idle
// callback. The bound keeps one idle call short if something keeps posting messages.
void runMessageLoopStep()
{
    // JUCE ties windows and messages to one message thread, so the calling thread takes that role
    // before anything is dispatched.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    // Stops as soon as the queue is empty. After 256 messages the rest wait for the next idle
    // call.
    for (int i = 0; i < 256 && tavo::dispatchNextMessage(); ++i)
    {
    }
}

// The window's side of the plug-in. A private processor, the shadow, supplies the parameters and
// the editor but runs no audio here. Host values go through portEvent() into the shadow's
// parameters and levels; the user's moves come back through the parameter listener and leave by
// writePort(). Calls are expected on the host's window thread, since the flags and sizes have no
// locks.
class UiInstance : private juce::AudioProcessorParameter::Listener,
                   private juce::ComponentListener
{
public:
    UiInstance (LV2UI_Write_Function writeIn, LV2UI_Controller controllerIn, void* parentWindow,
                const LV2UI_Resize* hostResizeIn, const LV2UI_Touch* touchIn, const PluginInstance* pluginIn,
                LV2_URID_Map* mapIn, double scaleIn)
        : write (writeIn), controller (controllerIn), hostResize (hostResizeIn), touch (touchIn), plugin (pluginIn),
          map (mapIn), scale (scaleIn)
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

        shadow = std::make_unique<TavoSchematicPluginAudioProcessor>();
        parameterSlots = findParameterPorts (*shadow);
        for (auto& slot : parameterSlots)
            slot.parameter->addListener (this);

        // createEditorIfNeeded() hands over a raw pointer, which this class then owns. The editor
        // refers to its processor, so it must be deleted before the shadow.
        editor.reset (shadow->createEditorIfNeeded());
        // The host's scale is the editor's: its sizes stay those of the canvas, and it draws
        // from pictures as dense as the device pixels the scale gives it.
        if (! std::equal_to<double>() (scale, 1.0))
            editor->setScaleFactor ((float) scale);
        holder.setOpaque (true);
        holder.addAndMakeVisible (*editor);
        // The first size is set before the two resize callbacks are connected, so setting up does
        // not run the negotiation in holderResized(). The host hears the size once, at the end.
        holder.setSize (scaledEditorSize().x, scaledEditorSize().y);
        holder.onResized = [this] { holderResized(); };
        editor->addComponentListener (this);

        // Creates the native window as a child of the host's. widget() has a handle to return only
        // after this.
        holder.addToDesktop (0, parentWindow);
        holder.setVisible (true);
        tellHostSize();
    }

    ~UiInstance() override
    {
        // Teardown runs in dependency order: callbacks are disconnected first so none arrives
        // half-way, then the native window goes, then the editor, and the shadow it refers to
        // last.
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        editor->removeComponentListener (this);
        for (auto& slot : parameterSlots)
            slot.parameter->removeListener (this);
        holder.removeFromDesktop();
        holder.removeAllChildren();
        editor.reset();
        shadow.reset();
    }

    LV2UI_Widget widget() { return (LV2UI_Widget) holder.getWindowHandle(); }

    // The host tells the window about a port: a parameter moved (automation, generic
    // controls, a preset) or a new meter level.
    void portEvent (uint32_t index, uint32_t size, uint32_t format, const void* buffer)
    {
        // Format 0 is LV2's plain float protocol. Other formats, wrong sizes and unknown ports are
        // ignored, which also keeps the table lookup below in range.
        if (format != 0 || size != sizeof (float) || buffer == nullptr || index >= port::count)
            return;

        float value;
        // Copied rather than cast, because the untyped buffer promises no alignment.
        std::memcpy (&value, buffer, sizeof value);
        // NaN would pass through the range limiting in showParameter(), as its comparisons are all
        // false.
        if (std::isnan (value))
            return;

        const auto& info = ports[index];
        if (info.kind == PortKind::parameter)
        {
            // The value came from the host, so it is shown without being written back.
            showParameter (parameterSlotOfPort (index), value, false);
        }
        else if (info.kind == PortKind::meter)
        {
            // With no audio running through the shadow, its levels are filled from the host's
            // meter ports instead.
            auto& level = info.outputMeter ? (info.channel == 0 ? shadow->outputLevelLeft : shadow->outputLevelRight)
                                           : (info.channel == 0 ? shadow->inputLevelLeft : shadow->inputLevelRight);
            level.store (value);
        }
    }

    int idle()
    {
        runMessageLoopStep();
        followRestoredState();
        // Zero tells the host the window is still open.
        return 0;
    }

    // The host's options changed while the window is open: a new scale (the window moved to
    // another display, or the user changed the desktop's).
    uint32_t setOptions (const LV2_Options_Option* options)
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        // A missing or unchanged scale does nothing. Otherwise the editor keeps its own size and
        // the holder grows: an 800 by 500 editor going from 1.0 to 1.5 needs 1200 by 750.
        if (const auto newScale = findScaleFactor (options, map); newScale && ! std::equal_to<double>() (*newScale, scale))
        {
            scale = *newScale;
            {
                // Resizes the editor reports during this call are ignored; the holder takes the
                // final size once, below.
                const juce::ScopedValueSetter<bool> guard (insideHolderResize, true);
                editor->setScaleFactor ((float) scale);
            }
            holder.setSize (scaledEditorSize().x, scaledEditorSize().y);
            tellHostSize();
        }
        return LV2_OPTIONS_SUCCESS;
    }

    int hostResizesTo (int width, int height)
    {
        // While this is set, a size the editor accepts is not echoed to the host. Only a corrected
        // size is reported.
        const juce::ScopedValueSetter<bool> guard (hostIsResizing, true);
        holder.setSize (width, height);
        return 0;
    }

private:
    struct Holder : juce::Component
    {
        std::function<void()> onResized;
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
        void resized() override
        {
            if (onResized)
                onResized();
        }
    };

    // Moves a knob to `value`; with `tellHost` the host's port follows too.
    void showParameter (int slot, float value, bool tellHost)
    {
        // A port that drives no parameter has slot -1.
        if (slot < 0)
            return;
        auto& p = parameterSlots[(size_t) slot];
        // Any value above 0 switches a toggle on, so 0.3 becomes 1. Other values are limited to
        // the parameter's range before they are normalised.
        const float normalised = p.parameter->convertTo0to1 (p.toggled ? (value > 0.0f ? 1.0f : 0.0f)
                                                                        : juce::jlimit (p.minimum, p.maximum, value));
        // Ends the loop when the host sends back a value this window wrote.
        if (sameValue (p.parameter->getValue(), normalised))
            return;
        // parameterValueChanged() runs inside the next call and reads this flag to decide whether
        // to write the port.
        const juce::ScopedValueSetter<bool> guard (fromHost, ! tellHost);
        p.parameter->setValueNotifyingHost (normalised);
    }

    // A restored state changed the instance's values behind the host's ports: show them and
    // write them to the host, which then stores and automates the restored values.
    void followRestoredState()
    {
        if (plugin == nullptr)
            return;
        const auto& view = plugin->getView();
        // The count is taken before the values, so a restore that raises it during the loop is
        // followed on the next idle call. Several restores between two idle calls are handled as
        // one.
        const auto count = view.restoreCount.load (std::memory_order_acquire);
        if (count == restoresSeen)
            return;
        restoresSeen = count;
        for (int slot = 0; slot < numParameters; ++slot)
        {
            const float live = view.live[(size_t) slot].load (std::memory_order_acquire);
            showParameter (slot, live, true);
            // Written even when the knob already stood at this value and showParameter() returned
            // early, because the host's port may still hold another.
            writePort (parameterPorts[(size_t) slot], live);
        }
    }

    void writePort (uint32_t index, float value)
    {
        if (write != nullptr)
            write (controller, index, sizeof (float), 0, &value);
    }

    int slotOf (int parameterIndex) const
    {
        // A parameter's index in the processor need not match its slot, which follows the order of
        // parameterPorts.
        for (int slot = 0; slot < numParameters; ++slot)
            if (parameterSlots[(size_t) slot].parameter->getParameterIndex() == parameterIndex)
                return slot;
        return -1;
    }

    // The window moved a control.
    void parameterValueChanged (int parameterIndex, float) override
    {
        const int slot = slotOf (parameterIndex);
        if (fromHost || slot < 0)
            return;
        const auto* parameter = parameterSlots[(size_t) slot].parameter;
        // Parameters hold normalised values from 0 to 1, while ports carry the real range, so the
        // value is converted first.
        writePort (parameterPorts[(size_t) slot], parameter->convertFrom0to1 (parameter->getValue()));
    }

    void parameterGestureChanged (int parameterIndex, bool starting) override
    {
        const int slot = slotOf (parameterIndex);
        // Marks the start and end of a drag for hosts that offer the touch feature.
        if (touch != nullptr && touch->touch != nullptr && slot >= 0)
            touch->touch (touch->handle, parameterPorts[(size_t) slot], starting);
    }

    // The editor resized itself (its corner, or its limits after a host's request).
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        // Resizes made by holderResized() or setOptions() are skipped, since those settle the
        // holder's size themselves.
        if (! wasResized || insideHolderResize)
            return;
        holder.setSize (scaledEditorSize().x, scaledEditorSize().y);
        tellHostSize();
    }

    // The editor's size in the host's pixels.
    juce::Point<int> scaledEditorSize() const
    {
        return { juce::roundToInt (editor->getWidth() * scale), juce::roundToInt (editor->getHeight() * scale) };
    }

    void holderResized()
    {
        {
            // Without the guard, the editor's resize would call back and resize the holder in the
            // middle of this step.
            const juce::ScopedValueSetter<bool> guard (insideHolderResize, true);
            editor->setBoundsConstrained ({ juce::roundToInt (holder.getWidth() / scale),
                                            juce::roundToInt (holder.getHeight() / scale) });
        }
        // The editor keeps its proportions and limits: if it took another size than the
        // host asked for, the window follows it and the host is told.
        if (scaledEditorSize() != juce::Point<int> (holder.getWidth(), holder.getHeight()))
        {
            // For example, at scale 2.0 the host asks for 1000 by 900 and the editor is offered
            // 500 by 450. If its proportions make it 500 by 300, the holder becomes 1000 by 600
            // and the host is told so.
            holder.setSize (scaledEditorSize().x, scaledEditorSize().y);
            tellHostSize();
        }
        else if (! hostIsResizing)
        {
            tellHostSize();
        }
    }

    void tellHostSize()
    {
        if (hostResize != nullptr && hostResize->ui_resize != nullptr)
            hostResize->ui_resize (hostResize->handle, holder.getWidth(), holder.getHeight());
    }

    // Declared first so that it is destroyed last, after every JUCE object below.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // The pointers from here to the map belong to the host and are never freed here. The resize,
    // touch and plugin pointers may be null.
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Resize* hostResize;
    const LV2UI_Touch* touch;
    const PluginInstance* plugin;
    LV2_URID_Map* map;
    double scale;

    std::unique_ptr<TavoSchematicPluginAudioProcessor> shadow;
    // Points into the shadow's parameters, so it is valid only while the shadow lives.
    std::array<ParameterPort, numParameters> parameterSlots {};
    Holder holder;
    // Declared after the shadow and the holder, so it is still destroyed before them if the
    // constructor throws.
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    bool fromHost = false;
    bool hostIsResizing = false;
    bool insideHolderResize = false;
    // Starts at 0, so a window opened after a restore catches up on its first idle call.
    uint32_t restoresSeen = 0;
};
} // namespace

const LV2UI_Descriptor& uiDescriptor()
{
    // Static, so the reference stays valid for the host. The lambdas capture nothing and therefore
    // convert to the plain function pointers LV2 expects.
    static const LV2UI_Descriptor descriptor {
        uiUri,
        [] (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write, LV2UI_Controller controller,
            LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle {
            auto* parent = findFeature<void*> (features, LV2_UI__parent);
            if (parent == nullptr || widget == nullptr)
                return nullptr; // nowhere to put the window
            // Null without instance access. The window then still works through its ports but
            // cannot follow restores.
            const auto* plugin = hasFeature (features, LV2_INSTANCE_ACCESS_URI)
                                     ? findFeature<const PluginInstance*> (features, LV2_INSTANCE_ACCESS_URI)
                                     : nullptr;
            auto* map = findFeature<LV2_URID_Map*> (features, LV2_URID__map);
            const auto scale = findScaleFactor (findFeature<const LV2_Options_Option*> (features, LV2_OPTIONS__options), map);
            // Exceptions must not cross the C interface. A null handle reports the failure, and
            // the widget is written only once the window exists.
            try
            {
                auto* ui = new UiInstance (write, controller, parent, findFeature<const LV2UI_Resize*> (features, LV2_UI__resize),
                                           findFeature<const LV2UI_Touch*> (features, LV2_UI__touch), plugin, map,
                                           scale.value_or (1.0));
                *widget = ui->widget();
                return ui;
            }
            catch (...)
            {
                return nullptr;
            }
        },
        [] (LV2UI_Handle ui) { delete static_cast<UiInstance*> (ui); },
        [] (LV2UI_Handle ui, uint32_t index, uint32_t size, uint32_t format, const void* buffer) {
            static_cast<UiInstance*> (ui)->portEvent (index, size, format, buffer);
        },
        [] (const char* uri) -> const void* {
            static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle ui) { return static_cast<UiInstance*> (ui)->idle(); } };
            // Offered as extension data, the struct's own handle stays null; the host passes the
            // window's handle as the first argument.
            static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle ui, int width, int height) {
                                                  return static_cast<UiInstance*> (ui)->hostResizesTo (width, height);
                                              } };
            // The host tells a new ui:scaleFactor through the options interface; the window
            // has no option of its own to report.
            static const LV2_Options_Interface options {
                [] (LV2_Handle, LV2_Options_Option*) -> uint32_t { return LV2_OPTIONS_ERR_UNKNOWN; },
                [] (LV2_Handle ui, const LV2_Options_Option* given) -> uint32_t {
                    return static_cast<UiInstance*> (ui)->setOptions (given);
                }
            };
            if (uri == nullptr)
                return nullptr;
            if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
                return &idle;
            if (std::strcmp (uri, LV2_UI__resize) == 0)
                return &resize;
            if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
                return &options;
            // Null tells the host that the interface is not supported.
            return nullptr;
        }
    };
    return descriptor;
}
} // namespace tavo::lv2
