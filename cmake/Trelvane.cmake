# Shared helpers of the build.

# Sources of a library are every .cpp below its folder, so that adding a file needs no edit here.
function(trelvane_glob_sources out dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# One precompiled header set for the heavy headers every engine file pulls in.
function(trelvane_use_pch target)
  target_precompile_headers(${target} PRIVATE
    <QtCore/QString> <QtCore/QByteArray> <QtCore/QObject> <QtCore/QList>
    <nlohmann/json.hpp> <qcoro/qcorotask.h> <memory> <optional> <string> <vector>
    <functional> <variant>)
endfunction()
