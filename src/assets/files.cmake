list(APPEND VELMORA_RESOURCES
  assets/ic_vpn_outline_32.svg assets/ic_vpn_filled_32.svg
  assets/ic_products_outline_32.svg assets/ic_products_filled_32.svg
  assets/ic_settings_outline_32.svg assets/ic_settings_filled_32.svg
  assets/i18n/en_US.json assets/i18n/zh_CN.json
)
