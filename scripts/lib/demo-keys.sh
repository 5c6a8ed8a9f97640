# demo_update_key DIR: makes (once) a minisign key pair without password in DIR for signing the
# test and demo update packages, and prints the base64 of the public-key file: the value of the
# build setting KELVORAN_UPDATER_PUBKEY of test and demo builds. The key is never committed.
demo_update_key() {
  local dir=$1
  mkdir -p "$dir"
  if [[ ! -s $dir/update-key.pub || ! -s $dir/update-key.sec ]]; then
    rm -f "$dir/update-key.pub" "$dir/update-key.sec"
    minisign -G -W -p "$dir/update-key.pub" -s "$dir/update-key.sec" >/dev/null
  fi
  base64 -w0 "$dir/update-key.pub"
}
