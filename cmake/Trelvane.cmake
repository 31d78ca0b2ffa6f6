# Shared helpers of the build.

# Test builds link dozens of programs against the engine: as shared libraries the engine is linked
# once, and each test program stays small (a sanitized static one weighs hundreds of megabytes).
option(TRELVANE_SHARED_LIBS "Build the project's libraries as shared libraries" OFF)
if(TRELVANE_SHARED_LIBS)
  set(TRELVANE_LIBRARY_TYPE SHARED)
else()
  set(TRELVANE_LIBRARY_TYPE STATIC)
endif()

# Sources of a library are every .cpp below its folder, so that adding a file needs no edit here.
function(trelvane_glob_sources out dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# Unity builds: the files of a target compile in batches of neighbours (same folder first), so that
# the heavy headers every file includes (Qt, QCoro, JSON, the engine's records) are read and their
# templates instantiated once per batch instead of once per file.
option(TRELVANE_UNITY_BUILD "Compile each library and test program in batches of files" ON)
function(trelvane_unity target batch)
  if(TRELVANE_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    # The warning is about types of one file's anonymous namespace reaching a type defined in a
    # header; in a batch every file is included like a header, so every coroutine frame that holds
    # such a value would raise it.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# moc runs only for targets whose files declare meta-objects: an empty moc step still costs a
# scan and a compile per target.
function(trelvane_automoc target)
  get_target_property(_srcs ${target} SOURCES)
  set(_moc OFF)
  foreach(_src ${_srcs})
    # Generated sources (compiled resources) do not exist yet and declare nothing for moc.
    if(NOT _moc AND _src MATCHES "\\.(h|cpp)$" AND EXISTS ${_src})
      file(STRINGS ${_src} _meta REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
      if(_meta)
        set(_moc ON)
      endif()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC ${_moc})
endfunction()

# The tests' own code (test programs, stand-ins, gallery, journeys) runs under both sanitizers like
# the rest, without UndefinedBehaviorSanitizer's checks of every pointer use (null, alignment,
# pointer-overflow): those cost a third of its compile time and would check only the tests' own
# code. The program's code keeps every check, and a null access in a test still stops under
# AddressSanitizer.
macro(trelvane_test_code_options)
  if(TRELVANE_SANITIZE)
    add_compile_options(-fno-sanitize=alignment,null,pointer-overflow)
  endif()
endmacro()

# One precompiled header set for the heavy headers every engine file pulls in.
function(trelvane_use_pch target)
  target_precompile_headers(${target} PRIVATE
    <QtCore/QString> <QtCore/QByteArray> <QtCore/QObject> <QtCore/QList>
    ${CMAKE_SOURCE_DIR}/core/src/utils/json_instances.h <qcoro/qcorotask.h> <memory> <optional> <string> <vector>
    <functional> <variant>)
endfunction()

# QCoro 0.8's Task<T>::promise_type::return_value(U&&) does `mValue = std::move(value)` on a
# forwarding reference, so `co_return m_member;` (any non-const lvalue that needs no conversion
# to be picked by that overload) silently empties the member. Build against a copy of QCoro's
# headers whose one faulty line forwards instead; a QCoro without the fault is used as it is.
function(trelvane_fix_qcoro_headers)
  set(_source "")
  get_target_property(_dirs QCoro6::Core INTERFACE_INCLUDE_DIRECTORIES)
  foreach(_dir ${_dirs})
    if(EXISTS "${_dir}/qcoro/qcorotask.h")
      set(_source "${_dir}")
    endif()
  endforeach()
  if(NOT _source)
    message(FATAL_ERROR "QCoro headers not found")
  endif()
  file(READ "${_source}/qcoro/qcorotask.h" _task)
  set(_faulty "        mValue = std::move(value);")
  string(FIND "${_task}" "${_faulty}" _at)
  if(_at EQUAL -1)
    return()
  endif()
  set(_fixed "${CMAKE_BINARY_DIR}/qcoro6-fixed")
  # Files are written only when their content changes: a new timestamp on any of them would make
  # the precompiled header stale and rebuild the whole tree at every configure.
  file(COPY "${_source}/" DESTINATION "${_fixed}" PATTERN "qcorotask.h" EXCLUDE)
  string(REPLACE "${_faulty}" "        mValue = std::forward<U>(value);" _task "${_task}")
  file(WRITE "${CMAKE_BINARY_DIR}/qcorotask.h.new" "${_task}")
  file(COPY_FILE "${CMAKE_BINARY_DIR}/qcorotask.h.new" "${_fixed}/qcoro/qcorotask.h"
       ONLY_IF_DIFFERENT)
  foreach(_target QCoro6::Coro QCoro6::Core QCoro6::Network QCoro6::WebSockets)
    if(TARGET ${_target})
      set_property(TARGET ${_target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES
                   "${_fixed};${_fixed}/qcoro;${_fixed}/QCoro")
    endif()
  endforeach()
endfunction()
