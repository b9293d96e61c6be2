# The gauge screenshots (saved when VELQUIST_SCREENSHOTS names a folder: make screenshots).
add_test(NAME widgets.gauge_screenshots COMMAND test_widgets --gtest_filter=RawChannelsGaugeTest.*:DigitalGaugeTest.Renders*:LineChartGaugeTest.Renders*:TimeGapGaugeTest.Renders*:HeatChartGaugeTest.Draws*:ScatterPlotGaugeTest.Draws*:HeatLegend.Shows*:TrackMapView.Renders*:AnalogGaugeTest.Renders*:LinearGaugeTest.Renders*:LapTimeGaugeTest.Renders*:OverviewGaugeTest.Renders*:ThermalImageGaugeTest.Renders*:TrackMapGaugeTest.Draws*:HistogramGaugeTest.Renders*:BitmapGaugeTest.Renders*)
set_tests_properties(widgets.gauge_screenshots PROPERTIES LABELS screenshot TIMEOUT 120)

# The shipped presets' test reads the archive of default presets this build makes.
if(TARGET test_widgets)
  add_dependencies(test_widgets default_mappings)
endif()
