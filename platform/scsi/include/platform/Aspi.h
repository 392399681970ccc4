/*
 * Defines the request blocks passed to SendASPI32Command and the codes found in them. That entry
 * point takes an untyped pointer, so SRB_Cmd in the common first 8 bytes tells which block it is.
 */
#pragma once

#include <cstdint>

// The ASPI for Win32 request blocks and entry points, as the programs use
// them. Our layouts: the same fields in the same order, natural alignment.
namespace platform::aspi {

inline constexpr std::uint8_t SC_HA_INQUIRY = 0;
inline constexpr std::uint8_t SC_GET_DEV_TYPE = 1;
inline constexpr std::uint8_t SC_EXEC_SCSI_CMD = 2;

// Zero, so a cleared block already reads as pending; any other status means the request has ended.
inline constexpr std::uint8_t SS_PENDING = 0;
inline constexpr std::uint8_t SS_COMP = 1;
inline constexpr std::uint8_t SS_ABORTED = 2;
inline constexpr std::uint8_t SS_ERR = 4;
inline constexpr std::uint8_t SS_INVALID_CMD = 0x80;
inline constexpr std::uint8_t SS_INVALID_HA = 0x81;
inline constexpr std::uint8_t SS_NO_DEVICE = 0x82;

inline constexpr std::uint8_t SRB_DIR_IN = 0x08;

struct SRB_Header {
    std::uint8_t SRB_Cmd;
    std::uint8_t SRB_Status;
    std::uint8_t SRB_HaId;
    std::uint8_t SRB_Flags;
    std::uint32_t SRB_Hdr_Rsvd;
};

struct SRB_GDEVBlock {
    std::uint8_t SRB_Cmd;
    std::uint8_t SRB_Status;
    std::uint8_t SRB_HaId;
    std::uint8_t SRB_Flags;
    std::uint32_t SRB_Hdr_Rsvd;
    std::uint8_t SRB_Target;
    std::uint8_t SRB_Lun;
    std::uint8_t SRB_DeviceType;
    std::uint8_t SRB_Rsvd1;
};
// The 8 common bytes plus four single bytes, with no padding.
static_assert(sizeof(SRB_GDEVBlock) == 12);

inline constexpr int kSenseLength = 14;

struct SRB_ExecSCSICmd {
    std::uint8_t SRB_Cmd;
    std::uint8_t SRB_Status;
    std::uint8_t SRB_HaId;
    std::uint8_t SRB_Flags;
    std::uint32_t SRB_Hdr_Rsvd;
    std::uint8_t SRB_Target;
    std::uint8_t SRB_Lun;
    std::uint16_t SRB_Rsvd1;
    std::uint32_t SRB_BufLen;
    // Falls at offset 16 with both 4-byte and 8-byte pointers. The fields after it move with the
    // pointer size, so the total size is not fixed.
    std::uint8_t* SRB_BufPointer;
    std::uint8_t SRB_SenseLen;
    std::uint8_t SRB_CDBLen;
    std::uint8_t SRB_HaStat;
    std::uint8_t SRB_TargStat;
    void* SRB_PostProc;
    std::uint8_t SRB_Rsvd2[20];
    std::uint8_t CDBByte[16];
    // Two bytes longer than the sense length.
    std::uint8_t SenseArea[kSenseLength + 2];
};

using GetASPI32SupportInfoFunction = std::uint32_t();
using SendASPI32CommandFunction = std::uint32_t(void* srb);

}
