list(APPEND VELMORA_RESOURCES
  assets/ic_vpn_outline_32.svg assets/ic_vpn_filled_32.svg
  assets/ic_products_outline_32.svg assets/ic_products_filled_32.svg
  assets/ic_settings_outline_32.svg assets/ic_settings_filled_32.svg
  assets/ic_arrow_right.svg assets/ic_info_outline_24.svg assets/ic_navigation_24.svg
  assets/i18n/zh_CN.json assets/i18n/en_US.json assets/i18n/es_ES.json assets/i18n/fr_FR.json
  assets/i18n/de_DE.json assets/i18n/zh_TW.json assets/i18n/ja_JP.json assets/i18n/ko_KR.json
  assets/i18n/pt_PT.json assets/i18n/ru_RU.json assets/i18n/fa_IR.json
  assets/fonts/OFL.txt
  assets/ic_refresh.svg assets/ic_notification.svg assets/ic_arrow_back.svg
  assets/ic_power.svg assets/rocket.svg assets/ic_signal.svg assets/ic_check.svg
  assets/ic_chevron_right.svg assets/background.png
  # background.png at the VPN tab's width, as Qt's smooth scaling (QImageReader::setScaledSize)
  # makes it; decoding it spares scaling the full picture at every start.
  assets/background.360w.png
  assets/ic_visibility.svg assets/ic_visibility_off.svg
  assets/ic_email.svg assets/ic_location_pin.svg assets/ic_speed.svg assets/ic_enhanced_encryption.svg
  assets/dedicated_ip_image.svg
  assets/ic_add_key.svg assets/ic_key.svg assets/ic_copy.svg assets/ic_paste.svg
  assets/ic_delete.svg assets/ic_unfold.svg
  assets/ic_play_circle.svg assets/ic_stop_circle.svg
  assets/ic_lan.svg assets/ic_shield.svg assets/ic_report.svg
)
