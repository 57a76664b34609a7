# The test cases the sanitized build leaves out, as GoogleTest filter patterns: the longest runs of the
# whole game, which spend their time drawing thousands of frames in the software GL driver, where the
# sanitizers do not look. Shorter runs of the same programs (the first-run walk, the race program, a
# network race with a hostile peer, the lobby) take the same paths through our code under the
# sanitizers; the normal build runs every case.
set(GRAVELON_SANITIZE_SKIPS
  # A five-race championship, a full lap race from the menus, the shipped demo, the command-line race,
  # four of the five network races, and the generator's packs made twice.
  "FlowProgram.ChampionshipOf*" "FlowProgram.MenuRaceWith*" "FlowProgram.ShippedDemo*" "FlowProgram.CommandLineRace*"
  "NetRaceProgram.TwoPlayers*" "NetRaceProgram.APlayerKilled*" "NetRaceProgram.PlayersInSlots*"
  "NetRaceProgram.AGuestWithout*" "ContentGenTest.TwoRuns*"
  # The game and QV on a bare X server check the window's size and the pointer's way through the X
  # libraries; their paths through our code are the ones the headless runs take, and the X client
  # libraries the tests and the programs load there are not among the leak check's suppressions.
  # The device's window resized, and the set-up dialog signalled or shown on a small screen, on a bare X
  # server, likewise: SDL's X11 start there loads D-Bus, which keeps a block of its own to the end and,
  # with no session bus, forks to launch one; under the sanitizers that child can stop for good on the
  # allocator's lock, which another thread held at the fork, and the game waits for it.
  "BareXProgram.*" "Views/BareXRace.*" "QvBareX.*" "QvBareXFlatten.*" "GfxWindowOnBareX.*"
  "SetupDialogSignal.*" "SetupDialogOnASmallScreen.*"
  # The HUD's message line at every mode on a bare X server, likewise; the unit tests lay it out under the
  # sanitizers at every mode.
  "Modes/MessageLineBareX.*"
  # A crash or an exit after the display is lost, and the same ends with the display there: the sanitizers
  # take a crash over with their own report and exit code, and the leak check changes an exit's code.
  "VideoStartDeathTest.ACrashOrAnExit*"
  # The default worlds raced, edited and pictured whole: minutes of simulation and software drawing on
  # the largest worlds, where the sanitizers look at the same code the unit tests and the shorter
  # program runs already take them through (the world readers and the editor's round trip over every
  # chunk stay in). The generator's own full run is the build's default content step.
  "Every/CourseLook.*" "Every/DefaultWorld.ItsShippedEditorVersion*" "Every/DefaultWorld.EightComputerRiders*"
  "Every/DefaultWorld.ALoneComputerRider*" "Every/EightRiderRace.*" "Every/LoneRiderRace.*"
  "Both/TrickWorldProgram.*" "RaceEffectsRace.DefaultWorldRaceSounds*" "RoomRace.*" "Default/RaceHeadroom.*"
  "QvSession.EveryPanelIsPictured*" "ContentGenTest.CommandLine*"
  # The editor's round trip and the chase camera's view of the start line on the menu world and one world
  # of each kind (Red Valley, with its accented name, Arena North, Quarry Bowl): the second world of a
  # kind takes the same chunks through the same code.
  "Every/DefaultWorld.ReopenedInQv*/pineridge" "Every/DefaultWorld.ReopenedInQv*/harbourhall"
  "Every/DefaultWorld.ReopenedInQv*/chalkpit" "Every/DefaultWorld.TheStartLineIsSeen*/pineridge"
  "Every/DefaultWorld.TheStartLineIsSeen*/harbourhall" "Every/DefaultWorld.TheStartLineIsSeen*/chalkpit"
  # Races of the game drawing a thousand frames and more on a default world, for a picture or a saved
  # setting at their end; the race program, the walks and the network runs kept above go the same way.
  "FlowProgram.ABikePutBack*" "FlowProgram.TheStartUpMeasurement*" "FlowProgram.TheHudLights*"
  "FlowProgram.ReplayKeysRecord*" "RaceHudProgram.*" "RaceEffectsRace.ADefaultWorldSeen*"
  "RaceEffectsProgram.SavedMusicVolume*"
  # The intro and countdown of a race watched whole: from the menus (twice, once with the real clock)
  # and with eight racers on each default lap world.
  "RaceStartProgram.FromTheMenus*" "Every/LapWorldStart.*"
  # Every page walked with the longest names and a championship of every default world at two screen
  # sizes, and a race at the largest: the labels test lays out the same texts under the sanitizers.
  "Modes/TextFitProgram.*" "LargestModeProgram.*"
  # QV ending in order on a signal between two frames: an instrumented frame drawn in software takes
  # longer than QV's 0.4 s watchdog, which then ends it without the orderly path the case checks (the
  # watchdog's own path is checked by the termination tests under the sanitizers).
  "QvProgram.ASignalEndsQvInOrder*")
list(JOIN GRAVELON_SANITIZE_SKIPS ":" GRAVELON_SANITIZE_SKIP_FILTER)
