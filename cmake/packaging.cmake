# The Debian package of the client: `cmake --build BUILD_DIR --target package`
# (or `cpack -G DEB` in the build folder) writes tovi_<version>_<arch>.deb.
# It holds what the install rules name: the program, its launcher entry with
# the tovi: URL scheme, the AppStream metadata and the hicolor icons. The dev
# server, tests and benchmarks have no install rules and stay out.
#
# The libraries the program links come from dpkg-shlibdeps; what it loads at
# run time without linking (WebRTC and audio plugins of GStreamer, fonts) is
# named here.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovi)
set(CPACK_PACKAGE_VENDOR "汀语团队")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "汀语 - 即时通讯与语音通话 (desktop messenger)")
set(CPACK_PACKAGE_DESCRIPTION
    "汀语 desktop client: SMS sign-in, one-to-one and group chat, voice calls over\n\
WebRTC, contacts, groups and moments, desktop notifications and a tray icon.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tovi)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "汀语团队 <dev@tovi.cn>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The call and media stack, the event sounds and the QR encoder are loaded on
# first use (src/platform/deferred_link.cpp), so dpkg-shlibdeps does not see
# their libraries: they are named here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-nice, fonts-noto-cjk, libgstreamer1.0-0, libgstreamer-plugins-base1.0-0, libgstreamer-plugins-bad1.0-0, libnice10, libcanberra0, libqrencode4")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gstreamer1.0-pulseaudio | gstreamer1.0-alsa, fonts-noto-color-emoji, qt6-translations-l10n, gnome-keyring, hicolor-icon-theme")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
