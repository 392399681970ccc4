#pragma once

#include "scsifinder/FindSCSIScanners.h"

#include <cstdint>
#include <span>

// The finder's routes, one per OS kind. Each fills at most the caller's
// records and answers how many it filled.
namespace probix {

using ScannerList = std::span<scannerinfo, kScannerInfoCapacity>;

int FindScanners(ScannerList list);
int FindByAspi(ScannerList list);
int FindByScannerDevices(ScannerList list);

// INQUIRY data that carries the 24 characters of vendor and product id.
bool InquiryCarriesIdentity(std::span<const std::uint8_t> data);
// The record for a device: target and the identity text, NUL-padded.
void FillRecord(scannerinfo& record, int target, std::span<const std::uint8_t> inquiry);

}
