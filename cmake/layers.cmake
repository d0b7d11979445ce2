# The layers of the launcher, lowest first: the only copy of the list.
#
# quarn_layer(<name> [PROGRAM] [FOLDERS <folders>...] [FILES <files>...] [USES <layers>...])
#   FOLDERS and FILES are relative to the repository root; without either the layer is the folder
#   src/<name>. A file belongs to the layer that names it, else to the layer of its longest named
#   folder. USES lists the layers whose files the layer's files may include (its own always).
#   Every layer but a PROGRAM is the static library quarn_<name>, linked to what it uses.
#
# The build reads this file twice: CMake makes the libraries and their links from it
# (cmake/quarn_layers.cmake), and scripts/check_layers.py, which every library waits for, refuses
# an #include of src/ or tools/ that reaches a layer not listed here, in any spelling.

# core and platform are one floor: the platform interfaces return core's error type, and core's
# file primitives (atomic writes, the download rename, the data root) stand on platform calls.
quarn_layer(core FOLDERS src/core src/platform)

# The domain modules.
quarn_layer(archive USES core)
quarn_layer(settings USES core)
quarn_layer(instance USES core settings)
quarn_layer(updater USES core)
quarn_layer(auth USES core)
quarn_layer(versions USES core archive)
quarn_layer(java USES core archive versions)
quarn_layer(loader USES core archive versions java instance)
quarn_layer(mods USES core archive versions instance loader)
quarn_layer(modpack USES core archive versions instance loader mods)
quarn_layer(skin USES core auth)
quarn_layer(tuning USES core archive versions java instance settings loader mods modpack)
quarn_layer(launch USES core archive versions java auth instance settings loader mods tuning)
quarn_layer(crash USES core archive versions java instance settings loader mods launch)

# The application state (stores, launcher-config.json, the data root's lock) over the modules.
quarn_layer(app USES core archive settings instance updater auth versions java loader mods modpack
                     skin tuning launch crash)
# The window host interface, the page bridge, the page files.
quarn_layer(shell USES core app)
# The command handlers of every module: decode, call one operation, write the reply.
quarn_layer(handlers USES core archive settings instance updater auth versions java loader mods
                          modpack skin tuning launch crash app shell)
# The dispatcher, argument decoding, the generic reply forms.
quarn_layer(commands USES core settings instance launch mods modpack app handlers)
# Start-up without a window (quarn-cli) ...
quarn_layer(startup USES core updater app commands)
# ... and with one: the WebKitGTK backend and the embedded page (only the launcher links it).
quarn_layer(window FOLDERS src/shell/gtk FILES src/shell/app_context.cpp src/startup/run_window.cpp
                   USES core updater app shell commands startup)

quarn_layer(launcher PROGRAM FILES src/main.cpp USES startup)
quarn_layer(tools PROGRAM FOLDERS tools USES core archive settings instance updater auth versions
                                              java loader mods modpack skin tuning launch crash app
                                              shell handlers commands startup)
