-- SPDX-FileCopyrightText: 2026 Tavo Audio
-- SPDX-License-Identifier: GPL-3.0-or-later
-- Session step: put one track with Tavo Kesto into an empty session and save it.
--   ardour7-lua setup.lua SESSION_DIR SESSION_NAME VST3|LV2 CHANNELS [input=DB] [output=DB]
--                          [oversampling=INDEX] [power=0|1] [preset=LABEL] [strict=0|1]
-- With preset=LABEL the named preset is loaded after the parameters were set, as a user
-- picking it from the plug-in's preset menu would.
-- The driver then writes the test audio into the saved session file.
-- ardour7-lua does not set arg[0], so the driver says where the helpers are.
local H = dofile(os.getenv("TAVO_HOST_LUA_DIR") .. "/common.lua")

local dir, name, format, channels = arg[1], arg[2], arg[3], tonumber(arg[4])
local opt = H.options(5)
H.open(dir, name)

local info = H.find_plugin_info(format)
H.report("plugin.name", info.name)
H.report("plugin.id", info.unique_id)
H.report("plugin.creator", info.creator)
H.report("plugin.io", info.n_inputs:n_audio(), info.n_outputs:n_audio())

local tl = Session:new_audio_track(channels, channels, nil, 1, "Tavo", ARDOUR.PresentationInfo.max_order,
  ARDOUR.TrackMode.Normal, true, false)
if tl:size() ~= 1 then H.fail("could not create a track") end
local tr = tl:front()
-- Strict I/O is what Ardour's own "add track" dialog uses by default: the track keeps its
-- width and the plug-in is asked to run with that many channels. Without it (strict=0) a
-- mono track feeds the plug-in's first input and keeps as many outputs as it has.
tr:set_strict_io(opt.strict ~= "0")

local proc = ARDOUR.LuaAPI.new_plugin(Session, info.unique_id, info.type, "")
if proc:isnil() then H.fail("Ardour could not instantiate the plug-in") end
if not tr:add_processor_by_index(proc, 0, nil, true) then H.fail("could not insert the plug-in") end

H.settle()
local latency = proc:signal_latency()
local ctls = H.controls(proc, format)
for _, n in ipairs(H.PARAMS) do
  local v = opt[string.lower(n)]
  if v then H.set_param(ctls, format, n, tonumber(v)) end
end
H.settle()
-- automate=NAME:BEFORE:AFTER:SECONDS puts an automation lane on the named control that
-- holds BEFORE until SECONDS and AFTER from then on, and plays it.
if opt.automate then
  local n, before, after, at = string.match(opt.automate, "^(%w+):([-%d.]+):([-%d.]+):([%d.]+)$")
  local c = ctls[n]
  if not c then H.fail("no host control " .. tostring(n) .. " to automate") end
  local step = math.floor(tonumber(at) * Session:nominal_sample_rate())
  local al = c:alist()
  al:clear_list()
  -- A step, not a ramp: the value holds until the next point.
  if not al:set_interpolation(Evoral.InterpolationStyle.Discrete) then
    H.fail("the automation list refuses discrete interpolation")
  end
  al:add(Temporal.timepos_t(0), H.to_host(format, n, tonumber(before)), false, false)
  al:add(Temporal.timepos_t(step), H.to_host(format, n, tonumber(after)), false, false)
  c:set_automation_state(ARDOUR.AutoState.Play)
  H.report("automation.points", al:size())
end
if opt.preset then
  local plug = proc:to_insert():plugin(0)
  local ps = plug:preset_by_label(opt.preset)
  if not (ps and ps.valid) then H.fail("no preset " .. opt.preset) end
  if not plug:load_preset(ps) then H.fail("could not load preset " .. opt.preset) end
  H.settle()
  H.report("preset.loaded", ps.label)
end
-- Give Ardour the time to take over a changed latency before the session is saved.
latency = H.await_latency(proc, tr, latency, 3)

-- A freshly created track is not always connected to the master bus, which would give a
-- silent export: wire output i to master input i by hand and check it.
local master = Session:master_out()
local out = tr:output()
out:disconnect_all(nil)
for i = 0, channels - 1 do
  local dest = master:input():audio(i):name()
  out:audio(i):connect(dest)
  if not out:audio(i):connected_to(dest) then H.fail("track output " .. i .. " not connected to " .. dest) end
end

local pi = proc:to_insert()
H.report("insert.count", pi:get_count())
H.report("insert.io", pi:input_streams():n_audio(), pi:output_streams():n_audio())
H.report("insert.natural_io", pi:natural_input_streams():n_audio(), pi:natural_output_streams():n_audio())
H.report("track.io", tr:n_inputs():n_audio(), tr:n_outputs():n_audio())
H.report("master.inputs", master:n_inputs():n_audio())
H.report_params(proc, format, "param")
H.report("latency.plugin", latency)
H.report("latency.track", tr:signal_latency())
H.save()
