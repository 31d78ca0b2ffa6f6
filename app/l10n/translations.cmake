# The application's texts: compiled from the Qt Linguist files of this folder into resources of
# `target` under ":/i18n/": app_fr.qm (every French text), app_en.qm (English plural forms),
# app_xx.qm (a pseudo-language whose every text is the English source between "⟦" and "⟧", made
# from app_fr.ts, so that a walk over the screens finds any text that never went through tr()) and
# qtbase_fr.qm (French of the toolkit's own controls).
#
# The .ts files are brought up to date with the code only by the `update_translations` target,
# never by the ordinary build: a configure run before they were filled would otherwise mark their
# messages vanished.
function(trelvane_add_translations target)
  set(_l10n ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  get_filename_component(_app ${_l10n} DIRECTORY)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/i18n)
  file(MAKE_DIRECTORY ${_out})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)

  set(_qm_files "")
  foreach(_language fr en)
    add_custom_command(OUTPUT ${_out}/app_${_language}.qm
      COMMAND Qt6::lrelease -silent ${_l10n}/app_${_language}.ts -qm ${_out}/app_${_language}.qm
      DEPENDS ${_l10n}/app_${_language}.ts Qt6::lrelease
      COMMENT "Compiling the texts app_${_language}.ts"
      VERBATIM)
    list(APPEND _qm_files ${_out}/app_${_language}.qm)
  endforeach()

  add_custom_command(OUTPUT ${_out}/app_xx.qm
    COMMAND Python3::Interpreter ${_l10n}/pseudo_translations.py ${_l10n}/app_fr.ts
            ${_out}/app_xx.ts
    COMMAND Qt6::lrelease -silent ${_out}/app_xx.ts -qm ${_out}/app_xx.qm
    DEPENDS ${_l10n}/app_fr.ts ${_l10n}/pseudo_translations.py Qt6::lrelease
    COMMENT "Making the pseudo-language of the texts"
    VERBATIM)
  list(APPEND _qm_files ${_out}/app_xx.qm)

  # French of the toolkit's dialogs and context menus (Debian package qt6-translations-l10n).
  get_target_property(_qtpaths Qt6::qtpaths LOCATION)
  execute_process(COMMAND ${_qtpaths} --query QT_INSTALL_TRANSLATIONS
                  OUTPUT_VARIABLE _qt_translations OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(_qtbase_fr ${_qt_translations}/qtbase_fr.qm)
  if(EXISTS ${_qtbase_fr})
    configure_file(${_qtbase_fr} ${_out}/qtbase_fr.qm COPYONLY)
    list(APPEND _qm_files ${_out}/qtbase_fr.qm)
  else()
    message(WARNING "${_qtbase_fr} is missing (package qt6-translations-l10n): the toolkit's "
                    "own controls will speak English in a French interface")
  endif()

  qt6_add_resources(${target} trelvane_translations PREFIX /i18n BASE ${_out} FILES ${_qm_files})

  if(NOT TARGET update_translations)
    add_custom_target(update_translations
      COMMAND Qt6::lupdate -silent -locations none -no-obsolete -extensions cpp,h ${_app}
              -I ${CMAKE_SOURCE_DIR}
              -target-language fr_FR -ts ${_l10n}/app_fr.ts
      COMMAND Qt6::lupdate -silent -locations none -no-obsolete -pluralonly -extensions cpp,h
              ${_app} -I ${CMAKE_SOURCE_DIR} -target-language en_US -ts ${_l10n}/app_en.ts
      COMMENT "Bringing the .ts files up to date with the texts of the code"
      VERBATIM)
  endif()
endfunction()
