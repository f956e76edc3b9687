# Run by `cmake --install` (and by CPack): installs the systemd unit and its environment
# file for the install prefix in effect. With the prefix /usr, configuration goes to /etc
# and the unit to /lib/systemd/system, where Debian 12 keeps system units.
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix STREQUAL "/usr")
  set(sysconf "/etc")
  set(unitdir "/lib/systemd/system")
else()
  set(sysconf "${prefix}/etc")
  set(unitdir "${prefix}/lib/systemd/system")
endif()
set(VELMORA_TUNNEL_SERVICE_BINARY "${prefix}/${VELMORA_TUNNEL_SBINDIR}/velmora-tunnel-service")
set(VELMORA_TUNNEL_DEFAULTS_FILE "${sysconf}/default/velmora-tunnel-service")
# The service, and the one-shot unit that applies its firewall intent at boot.
foreach(unit velmora-tunnel-service velmora-tunnel-boot)
  configure_file("${VELMORA_TUNNEL_SOURCE_DIR}/${unit}.service.in"
                 "${VELMORA_TUNNEL_WORK_DIR}/${unit}.service" @ONLY)
  file(INSTALL "${VELMORA_TUNNEL_WORK_DIR}/${unit}.service"
       DESTINATION "${unitdir}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
# What keeps Debian's nftables.service from flushing the firewall at shutdown.
configure_file("${VELMORA_TUNNEL_SOURCE_DIR}/velmora-nftables-stop.conf.in"
               "${VELMORA_TUNNEL_WORK_DIR}/velmora-tunnel-service.conf" @ONLY)
file(INSTALL "${VELMORA_TUNNEL_WORK_DIR}/velmora-tunnel-service.conf"
     DESTINATION "${unitdir}/nftables.service.d" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL "${VELMORA_TUNNEL_SOURCE_DIR}/velmora-tunnel-service.default"
     DESTINATION "${sysconf}/default" RENAME velmora-tunnel-service
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
