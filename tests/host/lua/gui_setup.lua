-- SPDX-FileCopyrightText: 2026 Tavo Audio
-- SPDX-License-Identifier: GPL-3.0-or-later
-- Session step of the window test (ardour_gui.py): a mono and a stereo track, each with Tavo
-- Kesto, wired to the master bus, saved. The mono track's input trim is automated and played:
-- from 0 dB at the start it rises evenly to +12 dB at 4 s.
--   ardour7-lua gui_setup.lua SESSION_DIR SESSION_NAME VST3|LV2 PLUGIN_ID
-- The plug-in is named by its ID (the VST3's class ID, the LV2's URI), not looked up in
-- Ardour's plug-in list: listing the plug-ins can crash Ardour 7.3's interpreter.
local H = dofile(os.getenv("TAVO_HOST_LUA_DIR") .. "/common.lua")

local dir, name, format, id = arg[1], arg[2], arg[3], arg[4]
H.open(dir, name)
local master = Session:master_out()
for _, t in ipairs({ { "Mono", 1 }, { "Stereo", 2 } }) do
  local track_name, channels = t[1], t[2]
  local tl = Session:new_audio_track(channels, channels, nil, 1, track_name, ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true, false)
  if tl:size() ~= 1 then H.fail("could not create the track " .. track_name) end
  local tr = tl:front()
  tr:set_strict_io(true)
  local proc = ARDOUR.LuaAPI.new_plugin(Session, id, H.plugin_type(format), "")
  if proc:isnil() then H.fail("Ardour could not instantiate the plug-in " .. id) end
  if not tr:add_processor_by_index(proc, 0, nil, true) then H.fail("could not insert the plug-in") end
  local out = tr:output()
  out:disconnect_all(nil)
  for i = 0, channels - 1 do
    local dest = master:input():audio(i % 2):name()
    out:audio(i):connect(dest)
  end
  if track_name == "Mono" then
    H.settle()
    local c = H.controls(proc, format)["Input"]
    if not c then H.fail("no host control Input to automate") end
    local al = c:alist()
    al:clear_list()
    al:add(Temporal.timepos_t(0), H.to_host(format, "Input", 0.0), false, false)
    al:add(Temporal.timepos_t(4 * Session:nominal_sample_rate()), H.to_host(format, "Input", 12.0), false, false)
    c:set_automation_state(ARDOUR.AutoState.Play)
    H.report("automation.points", al:size())
  end
  H.report("track." .. track_name, tr:n_inputs():n_audio(), proc:to_insert():input_streams():n_audio())
end
H.settle()
H.save()
