# SPDX-License-Identifier: MIT
# Run by cpack after it has written the packages (CPACK_POST_BUILD_SCRIPTS).
# CPack's DEB generator calls ldconfig from postinst and postrm scripts in a
# package with a shared library; Debian runs it through the ldconfig trigger
# instead, which that package declares in its triggers file. In such a
# package this drops the two scripts.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  if(EXISTS ${tree}/DEBIAN/triggers)
    file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
    execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${deb}
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
