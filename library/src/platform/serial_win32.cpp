// SPDX-License-Identifier: MIT
// Serial ports on Windows: the Win32 communications calls on a device handle
// opened without sharing. Transfers are binary on every Windows driver, and
// the port keeps the time-outs its driver has.
#include "platform/serial.h"

#include <windows.h>

#include <cstdio>
#include <initializer_list>

namespace tw::platform {

namespace {

HANDLE handle_of(SerialPort port) noexcept
{
    return reinterpret_cast<HANDLE>(port);
}

// Whether the device-control record uses exactly one of the two flow-control
// modes, field by field.
bool uses_hardware_flow(const DCB &dcb) noexcept
{
    return dcb.fOutxCtsFlow && dcb.fOutxDsrFlow && dcb.fDtrControl == DTR_CONTROL_HANDSHAKE &&
           dcb.fRtsControl == RTS_CONTROL_HANDSHAKE && !dcb.fOutX && !dcb.fInX;
}

bool uses_xon_xoff(const DCB &dcb) noexcept
{
    return !dcb.fOutxCtsFlow && !dcb.fOutxDsrFlow && dcb.fDtrControl == DTR_CONTROL_ENABLE &&
           dcb.fRtsControl == RTS_CONTROL_ENABLE && dcb.fOutX && dcb.fInX;
}

// XON/XOFF only when asked for, whatever the port had: otherwise received
// XON and XOFF bytes would be taken by the driver instead of passed on. The
// hardware handshake stays as the port has it unless a mode is asked for.
void set_flow(DCB &dcb, FlowControl flow) noexcept
{
    dcb.fOutX = flow == FlowControl::xon_xoff;
    dcb.fInX = flow == FlowControl::xon_xoff;
    if (flow == FlowControl::other)
        return;
    const bool hardware = flow == FlowControl::hardware;
    dcb.fOutxCtsFlow = hardware;
    dcb.fOutxDsrFlow = hardware;
    dcb.fDtrControl = hardware ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_ENABLE;
    dcb.fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
}

bool get_state(SerialPort port, DCB &dcb) noexcept
{
    dcb = DCB{};
    dcb.DCBlength = sizeof dcb;
    return GetCommState(handle_of(port), &dcb) != 0;
}

// A port starts without XON/XOFF, whatever an earlier opener left on it, so
// that line settings the driver refuses cannot leave it on: only settings
// that ask for it turn it on (set_flow).
void clear_xon_xoff(SerialPort port) noexcept
{
    DCB dcb;
    if (!get_state(port, dcb) || (!dcb.fOutX && !dcb.fInX))
        return;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    SetCommState(handle_of(port), &dcb);
}

} // namespace

SerialPort serial_open_path(const char *device) noexcept
{
    const HANDLE handle = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return kNoSerialPort;
    const auto port = reinterpret_cast<SerialPort>(handle);
    clear_xon_xoff(port);
    return port;
}

SerialPort serial_open_port(int port) noexcept
{
    // "COM10" and above open only in the device namespace form.
    for (const char *form : {"COM%d", "\\\\.\\COM%d"}) {
        char name[32];
        std::snprintf(name, sizeof name, form, port);
        const SerialPort opened = serial_open_path(name);
        if (opened != kNoSerialPort)
            return opened;
    }
    return kNoSerialPort;
}

bool serial_set_queues(SerialPort port, std::uint32_t input, std::uint32_t output) noexcept
{
    return SetupComm(handle_of(port), input, output) != 0;
}

bool serial_get_line(SerialPort port, LineSettings &line) noexcept
{
    DCB dcb;
    if (!get_state(port, dcb))
        return false;
    line.baud = dcb.BaudRate;
    line.parity = static_cast<Parity>(dcb.Parity);
    line.data_bits = dcb.ByteSize;
    line.stop_bits = static_cast<StopBits>(dcb.StopBits);
    line.flow = uses_hardware_flow(dcb) ? FlowControl::hardware
              : uses_xon_xoff(dcb)      ? FlowControl::xon_xoff
                                        : FlowControl::other;
    return true;
}

bool serial_set_line(SerialPort port, const LineSettings &line) noexcept
{
    // The device-control record holds the data bits in one byte; a number that
    // no driver takes must not wrap into one that some driver does.
    if (line.data_bits < 5 || line.data_bits > 8)
        return false;
    DCB dcb;
    if (!get_state(port, dcb))
        return false;
    dcb.BaudRate = line.baud;
    dcb.Parity = static_cast<BYTE>(line.parity);
    dcb.ByteSize = static_cast<BYTE>(line.data_bits);
    dcb.StopBits = static_cast<BYTE>(line.stop_bits);
    set_flow(dcb, line.flow);
    // SetCommState applies the whole record or, when the driver refuses it,
    // none of it.
    return SetCommState(handle_of(port), &dcb) != 0;
}

std::uint32_t serial_waiting(SerialPort port) noexcept
{
    DWORD errors = 0;
    COMSTAT status{};
    return ClearCommError(handle_of(port), &errors, &status) ? status.cbInQue : 0;
}

std::uint32_t serial_read(SerialPort port, void *buf, std::uint32_t n) noexcept
{
    // ReadFile would wait (as the port's time-outs allow) for bytes that have
    // not arrived; asking only for those waiting never does.
    const std::uint32_t waiting = serial_waiting(port);
    const DWORD wanted = n < waiting ? n : waiting;
    DWORD read = 0;
    if (wanted == 0 || !ReadFile(handle_of(port), buf, wanted, &read, nullptr))
        return 0;
    return read;
}

void serial_write(SerialPort port, const void *buf, std::uint32_t n) noexcept
{
    // A failure, or a write that took nothing before the driver's time-outs
    // ended it, ends the whole write.
    auto *at = static_cast<const char *>(buf);
    DWORD written = 0;
    while (n > 0 && WriteFile(handle_of(port), at, n, &written, nullptr) && written > 0) {
        at += written;
        n -= written;
    }
}

void serial_purge(SerialPort port) noexcept
{
    PurgeComm(handle_of(port), PURGE_TXCLEAR | PURGE_RXCLEAR);
}

void serial_close(SerialPort port) noexcept
{
    CloseHandle(handle_of(port));
}

} // namespace tw::platform
