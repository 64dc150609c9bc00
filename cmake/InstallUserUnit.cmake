# Installs the systemd user unit of corvane-headless for the prefix being installed to,
# which `cmake --install --prefix` may change after configuring: ExecStart names the
# program installed there, and the unit goes where the user manager looks for that prefix.
#
# Set by the install step: CORVANE_UNIT_TEMPLATE, CORVANE_UNIT_STAGING, CORVANE_BINDIR,
# CORVANE_DOCDIR (both relative to the prefix, or absolute) and CORVANE_USER_UNIT_DIR
# (empty: chosen from the prefix).

function(corvane_under_prefix path out)
  if(IS_ABSOLUTE "${path}")
    set(${out} "${path}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${path}" PARENT_SCOPE)
  endif()
endfunction()

corvane_under_prefix("${CORVANE_BINDIR}" bindir)
corvane_under_prefix("${CORVANE_DOCDIR}" docdir)
cmake_path(NORMAL_PATH bindir)
cmake_path(NORMAL_PATH docdir)
set(CORVANE_HEADLESS "${bindir}/corvane-headless")
set(CORVANE_DOC_DIR "${docdir}")

set(prefix "${CMAKE_INSTALL_PREFIX}")
cmake_path(NORMAL_PATH prefix)
set(home "$ENV{HOME}")
set(under_home FALSE)
if(home AND NOT home STREQUAL "/")
  cmake_path(IS_PREFIX home "${prefix}" NORMALIZE under_home)
endif()

if(CORVANE_USER_UNIT_DIR)
  corvane_under_prefix("${CORVANE_USER_UNIT_DIR}" unit_dir)
elseif(under_home)
  # A user's own installation: the user manager reads $XDG_DATA_HOME/systemd/user.
  if(DEFINED ENV{XDG_DATA_HOME} AND IS_ABSOLUTE "$ENV{XDG_DATA_HOME}")
    set(unit_dir "$ENV{XDG_DATA_HOME}/systemd/user")
  else()
    set(unit_dir "${home}/.local/share/systemd/user")
  endif()
else()
  # /usr and /usr/local: the user manager reads lib/systemd/user under both. Other prefixes
  # are not searched; docs/headless.md says how to link the unit in.
  set(unit_dir "${prefix}/lib/systemd/user")
endif()

string(MD5 staging_key "${prefix}")
set(staged "${CORVANE_UNIT_STAGING}/${staging_key}/corvane-headless@.service")
configure_file("${CORVANE_UNIT_TEMPLATE}" "${staged}" @ONLY)
file(INSTALL DESTINATION "${unit_dir}" TYPE FILE FILES "${staged}")
