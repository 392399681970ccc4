#!/usr/bin/env bash
# Builds the fuzz targets in fuzz/ with clang's libFuzzer under AddressSanitizer
# and UndefinedBehaviorSanitizer and runs each briefly from seeds of our own
# writers and golden files: tools/fuzz.sh [seconds per target] (default 5).
# A crash, a leak or undefined behaviour fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
out=build-fuzz
mkdir -p "$out"
flags=(-std=c++20 -g -O1 -Wno-unknown-warning-option -fsanitize=fuzzer,address,undefined,float-cast-overflow -fno-sanitize-recover=all
       -Iplatform/ini/include -Iplatform/system/include -Iimaging/colour/include -Iimaging/datatree/include -Iimaging/page/include -Iimaging/print/include -Iimaging/cubes/include -Iimaging/bitmaps/include -Iplatform/scannerdriver/src
       -Iplatform/scsi/include -Iplatform/spooler/include -Iscsifinder/include -Iscanner/device/include -Iscanner/twain/include -Iscanner/driver/include -Iscanner/list/include -Icopier/copy)
declare -A sources=(
  [IniFileFuzz]="platform/ini/src/IniFile.cpp platform/system/src/WindowsPath.cpp"
  [CapsFileFuzz]="imaging/datatree/src/ProfileDataFormats.cpp platform/system/src/ByteStream.cpp"
  [ModeNamesFuzz]="imaging/datatree/src/ProfileDataFormats.cpp platform/system/src/ByteStream.cpp"
  [ScannerFileFuzz]="imaging/datatree/src/ProfileDataFormats.cpp platform/system/src/ByteStream.cpp"
  [EmulatorConfigFuzz]="platform/scannerdriver/src/EmulatorConfig.cpp"
  [PageImageFuzz]="platform/scannerdriver/src/PageImage.cpp"
  [DibBlockFuzz]="platform/tarndib/src/TarnDib.cpp platform/tarndib/src/TarnDisplay.cpp platform/tarndib/src/TarnPalette.cpp platform/tarndib/src/TarnResize.cpp platform/system/src/ByteStream.cpp"
  [ProfileRecordFuzz]="imaging/colour/src/ProfileTransform.cpp imaging/colour/src/LutTransform.cpp imaging/colour/src/GrayBalanceTransform.cpp imaging/colour/src/SaturationTransform.cpp imaging/colour/src/ToneCurveTransform.cpp imaging/colour/src/ToneCurves.cpp imaging/colour/src/ColorTransform.cpp"
  [SettingsRecordFuzz]="imaging/datatree/src/DataFolderReaders.cpp imaging/datatree/src/ProfileTreeLock.cpp imaging/datatree/src/ScannerFileName.cpp imaging/datatree/src/ProfileDataFormats.cpp platform/system/src/Folders.cpp platform/system/src/UserFolders.cpp platform/system/src/WindowsPath.cpp platform/system/src/ByteStream.cpp"
  [ScannerModelTableFuzz]="scanner/driver/src/ScannerModelTable.cpp"
  [CopyCacheFuzz]="imaging/page/src/OutOfMemory.cpp copier/copy/CopyCacheFile.cpp copier/copy/BmpHeaders.cpp platform/system/src/ByteStream.cpp"
  [ScsiBusFileFuzz]="platform/scsi/src/EmulatedScsiBus.cpp platform/scsi/src/ScsiGenericBus.cpp"
  [TwainMapFuzz]="scanner/list/src/TwainMap.cpp imaging/datatree/src/ScannerFileName.cpp"
)
# Targets that need Qt's image types.
declare -A qt=([DibBlockFuzz]=1)
declare -A seeds=(
  [IniFileFuzz]="tools/fuzz-seeds/ini"
  [CapsFileFuzz]="imaging/datatree/tests/golden/caps_v1.dat imaging/datatree/tests/golden/caps_v2.dat"
  [ModeNamesFuzz]="imaging/datatree/tests/golden/modes.mod"
  [ScannerFileFuzz]="imaging/datatree/tests/golden/kfb600.dat imaging/datatree/tests/golden/ktwain.dat"
  [EmulatorConfigFuzz]="tools/fuzz-seeds/emulator"
  [PageImageFuzz]="tools/fuzz-seeds/page"
  [DibBlockFuzz]="tools/fuzz-seeds/dib"
  [ProfileRecordFuzz]="imaging/datatree/tests/golden/profiles.dat"
  [SettingsRecordFuzz]="imaging/datatree/tests/golden/settings.dm"
  [ScannerModelTableFuzz]="platform/scannerdriver/data/scanners.dat"
  [CopyCacheFuzz]="tools/fuzz-seeds/cache"
  [ScsiBusFileFuzz]="tools/fuzz-seeds/scsibus"
  [TwainMapFuzz]="tools/fuzz-seeds/twainmap"
)
for target in "${!sources[@]}"; do
  extra=()
  if [ -n "${qt[$target]:-}" ]; then
    # shellcheck disable=SC2207
    extra=(-Iplatform/tarndib/include -fPIC $(pkg-config --cflags --libs Qt6Gui))
  fi
  # shellcheck disable=SC2086
  clang++ "${flags[@]}" "fuzz/$target.cpp" ${sources[$target]} "${extra[@]}" -o "$out/$target"
  corpus="$out/$target.corpus"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  for seed in ${seeds[$target]}; do
    if [ -d "$seed" ]; then cp "$seed"/* "$corpus"/; else cp "$seed" "$corpus"/; fi
  done
  echo "== $target (${seconds}s)"
  "$out/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" 2>"$out/$target.log" \
    || { tail -n 40 "$out/$target.log"; exit 1; }
done
echo "fuzz targets ran clean"
