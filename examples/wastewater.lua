-- A wastewater outlet (ST=32): COD, ammonia nitrogen, pH and the flow, and
-- its treatment plant. The dialogue with the platform is in
-- hj212_station.lua. Units and data formats are the standard's defaults
-- for each factor (its table B.1).
include("hj212_station.lua")

station {
  name = "wastewater outlet",
  st = "32",
  -- Cou of a pollutant: mg/L times m3 is g; in kg.
  cou_scale = 0.001,
  -- The flow is in L/s; its Cou, the volume, in m3.
  flow_to_m3 = 0.001,
  factors = {
    {code = "w01018", var = "Cod", format = "N5.1"},                 -- COD, mg/L
    {code = "w21003", var = "Nh3", format = "N4.2"},                 -- NH3-N, mg/L
    {code = "w01001", var = "Ph", format = "N2.2", no_cou = true},   -- pH
    {code = "w00000", var = "Flow", format = "N5.2", flow = true},   -- flow, L/s
  },
  devices = {"SB1"},  -- the treatment plant
}
