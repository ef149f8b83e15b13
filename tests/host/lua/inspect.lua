-- SPDX-FileCopyrightText: 2026 Tavo Audio
-- SPDX-License-Identifier: GPL-3.0-or-later
-- Session step: what a user of Ardour sees of Tavo Kesto, on the track that setup.lua made.
--   ardour7-lua inspect.lua SESSION_DIR SESSION_NAME VST3|LV2 [load_preset=0]
-- Reports the plug-in's listing, its host controls with ranges and defaults, its presets,
-- the latency Ardour takes over for every oversampling choice, and whether the factory
-- preset brings the controls back to their defaults (unless load_preset=0: the preset is
-- then only listed). Does not save the session.
local H = dofile(os.getenv("TAVO_HOST_LUA_DIR") .. "/common.lua")

local dir, name, format = arg[1], arg[2], arg[3]
local opt = H.options(4)
H.open(dir, name)
local route, proc = H.find_insert("Tavo")
local pi = proc:to_insert()
local plug = pi:plugin(0)
H.report("plugin.name", plug:name())
H.report("plugin.label", plug:label())
H.report("plugin.maker", plug:maker())

-- Every host control the plug-in offers, in the plug-in's own order.
local names = {}
local a = proc:to_automatable()
for p in a:all_automatable_params():iter() do
  local c = a:automation_control(p, false)
  if not c:isnil() then
    local d = c:desc()
    if H.is_param_type(proc, format, p:type()) then
      names[#names + 1] = d.label
      H.report("control." .. d.label, d.lower, d.upper, d.normal, d.toggled and 1 or 0)
    end
  end
end
H.report("controls", table.concat(names, "|"))
if format == "LV2" then H.report("lv2.controls", H.lv2_ports and "ports" or "properties") end

local presets = {}
for ps in plug:get_info():get_presets(false):iter() do presets[#presets + 1] = ps.label end
H.report("presets", #presets, table.concat(presets, "|"))

local ctls = H.controls(proc, format)
-- Visit the choices in an order where every step should change the latency (OFF and 2x
-- have the same one), so each reading can wait for Ardour to take the change over; a
-- wrong report shows up as a reading that never changes, or the wrong number.
local choices = { [0] = "OFF", "2x", "4x", "8x", "16x" }
local latency = proc:signal_latency()
for _, i in ipairs({ 4, 0, 3, 1, 2 }) do
  H.set_param(ctls, format, "Oversampling", i)
  local lat, cycles = H.await_latency(proc, route, latency, 5)
  latency = lat
  H.report("latency." .. choices[i], lat, route:signal_latency(), cycles)
end

-- Non-default settings, then the factory preset: all four must return to their defaults.
H.set_param(ctls, format, "Input", 9)
H.set_param(ctls, format, "Output", -13.5)
H.set_param(ctls, format, "Oversampling", 4)
H.set_param(ctls, format, "Power", 0)
latency = H.await_latency(proc, route, latency, 5)
H.report_params(proc, format, "before_preset")
H.report("latency.before_preset", latency)
local ps = plug:preset_by_label("Vazavor Ezered Azur")
if opt.load_preset == "0" then
  H.report("preset.load", "skipped")
elseif ps and ps.valid then
  H.report("preset.load", plug:load_preset(ps) and 1 or 0)
  H.report("latency.after_preset", (H.await_latency(proc, route, latency, 5)))
  H.report_params(proc, format, "after_preset")
else
  H.report("preset.load", "unavailable")
end
H.report("done", 1)
