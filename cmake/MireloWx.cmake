# wxWidgets 3.2 (GTK 3) as interface targets for every wx program and test:
# mirelo_wx (core and base) and mirelo_wx_stc (with the styled text
# control). Their headers count as system headers, so our warning flags do
# not apply to them.
include_guard(GLOBAL)

find_package(wxWidgets 3.2 REQUIRED COMPONENTS stc core base)
set(mirelo_wx_stc_libraries ${wxWidgets_LIBRARIES})
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)

add_library(mirelo_wx INTERFACE)
target_include_directories(mirelo_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(mirelo_wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(mirelo_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(mirelo_wx INTERFACE ${wxWidgets_LIBRARIES})

add_library(mirelo_wx_stc INTERFACE)
target_link_libraries(mirelo_wx_stc INTERFACE mirelo_wx ${mirelo_wx_stc_libraries})
