#!/usr/bin/env bash
# Builds the fuzz targets in fuzz/ with clang's libFuzzer under AddressSanitizer
# and UndefinedBehaviorSanitizer and runs each briefly from seeds of our own
# writers and golden files: tools/fuzz.sh [seconds per target] [target ...]
# (default: 5 seconds, every target).
# A crash, a leak or undefined behaviour fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
out=build-fuzz
mkdir -p "$out"
flags=(-std=c++20 -g -O1 -Wno-unknown-warning-option -fsanitize=fuzzer,address,undefined,float-cast-overflow -fno-sanitize-recover=all
       -Iplatform/ini/include -Iplatform/system/include -Iimaging/colour/include -Iimaging/datatree/include -Iimaging/page/include -Iimaging/print/include -Iimaging/cubes/include -Iimaging/bitmaps/include -Iimaging/bitmaps/testsupport -Iplatform/scannerdriver/src
       -Iplatform/scsi/include -Iplatform/spooler/include -Iscsifinder/include -Iscanner/device/include -Iscanner/twain/include -Iscanner/driver/include -Iscanner/list/include -Icopier/copy
       -Iplatform/scannerdriver/include -Iplatform/tarndib/include -Iplatform/ui/include -Iplatform/twain/include
       -Iprofiler/store -Iprofiler/chart -Iprofiler/engine)
declare -A sources=(
  [IniFileFuzz]="platform/ini/src/IniFile.cpp platform/system/src/WindowsPath.cpp"
  [CapsFileFuzz]="imaging/datatree/src/ProfileDataFormats.cpp platform/system/src/ByteStream.cpp"
  [ModeNamesFuzz]="imaging/datatree/src/ProfileDataFormats.cpp platform/system/src/ByteStream.cpp"
  [ScannerFileFuzz]="imaging/datatree/src/ProfileDataFormats.cpp platform/system/src/ByteStream.cpp"
  [EmulatorConfigFuzz]="platform/scannerdriver/src/EmulatorConfig.cpp"
  [PageImageFuzz]="platform/scannerdriver/src/PageImage.cpp"
  [DibBlockFuzz]="platform/tarndib/src/TarnDib.cpp platform/tarndib/src/TarnDisplay.cpp platform/tarndib/src/TarnPalette.cpp platform/tarndib/src/TarnResize.cpp platform/system/src/ByteStream.cpp"
  [ProfileRecordFuzz]="imaging/colour/src/ProfileTransform.cpp imaging/colour/src/LutTransform.cpp imaging/colour/src/GrayBalanceTransform.cpp imaging/colour/src/SaturationTransform.cpp imaging/colour/src/ToneCurveTransform.cpp imaging/colour/src/ToneCurves.cpp imaging/colour/src/ColorTransform.cpp"
  [SettingsRecordFuzz]="platform/system/src/FolderLock.cpp imaging/datatree/src/DataFolderReaders.cpp imaging/datatree/src/ProfileTreeLock.cpp imaging/datatree/src/TreeJournal.cpp imaging/datatree/src/ScannerFileName.cpp imaging/datatree/src/ProfileDataFormats.cpp platform/system/src/Folders.cpp platform/system/src/UserFolders.cpp platform/system/src/WindowsPath.cpp platform/system/src/ByteStream.cpp"
  [ScannerModelTableFuzz]="scanner/driver/src/ScannerModelTable.cpp"
  [CopyCacheFuzz]="imaging/page/src/OutOfMemory.cpp copier/copy/CopyCacheFile.cpp copier/copy/BmpHeaders.cpp platform/system/src/ByteStream.cpp"
  [ScsiBusFileFuzz]="platform/scsi/src/EmulatedScsiBus.cpp platform/scsi/src/ScsiGenericBus.cpp"
  [TwainMapFuzz]="scanner/list/src/TwainMap.cpp imaging/datatree/src/ScannerFileName.cpp"
  [CubeFilesFuzz]="imaging/cubes/src/ColorCubeFamily.cpp imaging/cubes/src/CubeFiles.cpp imaging/cubes/src/NumberText.cpp platform/system/src/ByteStream.cpp"
  [CacheFileFuzz]="imaging/bitmaps/src/CacheFile.cpp platform/system/src/ByteStream.cpp platform/system/src/TempFile.cpp platform/system/src/ProcessFiles.cpp platform/system/src/Folders.cpp platform/system/src/UserFolders.cpp platform/system/src/WindowsPath.cpp platform/ui/src/RunOnUi.cpp"
  [PackedDibFuzz]="imaging/bitmaps/src/PackedDib.cpp platform/system/src/ByteStream.cpp"
  [BandReaderFuzz]="platform/system/src/FolderLock.cpp scanner/driver/src/BandReaders.cpp scanner/driver/src/PMDriver.cpp scanner/driver/src/ScanReader.cpp scanner/driver/src/ScannerLibrary.cpp imaging/page/src/ScanArea.cpp imaging/datatree/src/DataFolderReaders.cpp imaging/datatree/src/ProfileTreeLock.cpp imaging/datatree/src/TreeJournal.cpp imaging/datatree/src/ProfileDataFormats.cpp imaging/datatree/src/ScannerFileName.cpp imaging/bitmaps/src/PackedDib.cpp platform/tarndib/src/TarnDib.cpp platform/tarndib/src/TarnDisplay.cpp platform/tarndib/src/TarnPalette.cpp platform/tarndib/src/TarnResize.cpp platform/system/src/ByteStream.cpp platform/system/src/Library.cpp platform/system/src/WindowsPath.cpp platform/system/src/Folders.cpp platform/system/src/UserFolders.cpp platform/system/src/OsVersion.cpp"
  [ModeStoreFuzz]="platform/system/src/FolderLock.cpp profiler/store/ProfileNodes.cpp profiler/store/ProfileDatabase.cpp profiler/store/TreeChange.cpp profiler/store/TreeWriteLock.cpp profiler/store/StoreError.cpp profiler/store/StoreFileSystem.cpp profiler/store/StoreNames.cpp profiler/store/PathString.cpp profiler/store/PrinterList.cpp profiler/store/PrinterDriver.cpp platform/spooler/src/PrinterCapabilities.cpp platform/spooler/src/DevMode.cpp profiler/engine/Cube.cpp profiler/engine/CubeInverter.cpp profiler/engine/InverseBuilder.cpp profiler/engine/MeasuredCube.cpp profiler/engine/Profile.cpp profiler/engine/SearchList.cpp imaging/page/src/OutOfMemory.cpp imaging/datatree/src/DataFolderReaders.cpp imaging/datatree/src/ProfileTreeLock.cpp imaging/datatree/src/TreeJournal.cpp imaging/datatree/src/DataLog.cpp imaging/datatree/src/DataTreeProfileReader.cpp imaging/datatree/src/ProfileDataFormats.cpp imaging/datatree/src/ScannerFileName.cpp platform/ini/src/IniFile.cpp platform/ini/src/Profile.cpp platform/system/src/ByteStream.cpp platform/system/src/Folders.cpp platform/system/src/InstanceLock.cpp platform/system/src/Library.cpp platform/system/src/OsVersion.cpp platform/system/src/Sleep.cpp platform/system/src/TempFile.cpp platform/system/src/ProcessFiles.cpp platform/system/src/UserFolders.cpp platform/system/src/WindowsPath.cpp scanner/device/src/Scanner.cpp scanner/device/src/ScannerHandle.cpp scanner/driver/src/DriverScanner.cpp scanner/driver/src/ScannerIdentification.cpp scanner/driver/src/ScannerLibrary.cpp scanner/driver/src/ScannerModelTable.cpp scanner/twain/src/TwainScanner.cpp scanner/twain/src/TwainSession.cpp"
)
# Targets that need Qt, with the module they need.
declare -A qt=([DibBlockFuzz]=Qt6Gui [PackedDibFuzz]=Qt6Gui [CacheFileFuzz]=Qt6Widgets [BandReaderFuzz]=Qt6Widgets
               [ModeStoreFuzz]=Qt6Widgets)
# Targets built as the profile builder is, with red-green-blue pixels.
declare -A rgb=([ModeStoreFuzz]=1)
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
  [CubeFilesFuzz]="tools/fuzz-seeds/cube"
  [CacheFileFuzz]="tools/fuzz-seeds/cachefile"
  [PackedDibFuzz]="tools/fuzz-seeds/packeddib"
  [BandReaderFuzz]="tools/fuzz-seeds/band"
  [ModeStoreFuzz]="tools/fuzz-seeds/modestore"
)
# Targets named after the seconds run alone: tools/fuzz.sh 5 ModeStoreFuzz
targets=("${@:2}")
[ ${#targets[@]} -gt 0 ] || targets=("${!sources[@]}")
for target in "${targets[@]}"; do
  extra=()
  if [ -n "${qt[$target]:-}" ]; then
    # shellcheck disable=SC2207
    extra=(-fPIC $(pkg-config --cflags --libs "${qt[$target]}"))
  fi
  if [ -n "${rgb[$target]:-}" ]; then extra+=(-DCOPIVA_PIXEL_ORDER_RGB=1); fi
  # shellcheck disable=SC2086
  clang++ "${flags[@]}" "fuzz/$target.cpp" ${sources[$target]} "${extra[@]}" -o "$out/$target"
  corpus="$out/$target.corpus"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  for seed in ${seeds[$target]}; do
    if [ -d "$seed" ]; then cp "$seed"/* "$corpus"/; else cp "$seed" "$corpus"/; fi
  done
  echo "== $target (${seconds}s)"
  # Targets that read files write each input into a folder of their own.
  scratch="$out/$target.tmp"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  TMPDIR="$scratch" QT_QPA_PLATFORM=offscreen "$out/$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -print_final_stats=0 "$corpus" 2>"$out/$target.log" || { tail -n 40 "$out/$target.log"; exit 1; }
  rm -rf "$scratch"
done
echo "fuzz targets ran clean"
