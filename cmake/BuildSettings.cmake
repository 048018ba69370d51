# The product's build settings, as the generated <BuildSettings.h> (target build_settings).
# A name of its own: trees configured before it keep the older setting's other edition.
set(QM_PRODUCT_EDITION "Ledgemoor Edition" CACHE STRING "The edition the window's title, support screen and screensaver name")
set(QM_SUPPORT_EMAIL "support@corvane.example" CACHE STRING "The support e-mail address the programs show")
set(QM_COPYRIGHT_HOLDER "Corvane" CACHE STRING "The copyright holder the programs show")
set(QM_COPYRIGHT_YEAR "2026" CACHE STRING "The copyright year the programs show")
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in ${CMAKE_BINARY_DIR}/generated/settings/BuildSettings.h @ONLY)
add_library(build_settings INTERFACE)
target_include_directories(build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated/settings)
