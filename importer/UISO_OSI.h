#pragma once

#include <QByteArray>

// ISO transport class 0 over TCP (TPKT packets) and the EBCDIC text of the exchange's records.

// The last n bytes of value as a 32-bit big-endian number.
QByteArray IntToBytesBE(quint32 value, int n);
quint32 BytesToIntBE(const QByteArray &bytes);

// 0x03, 0x00, 16-bit length of TPDU + 4, TPDU.
QByteArray WrapTpkt(const QByteArray &tpdu);
// The TPDU of one whole TPKT packet.
QByteArray StripTpkt(const QByteArray &packet);
// Length field of a TPKT header (the first four bytes); -1 while fewer than four bytes are there.
int TpktLength(const QByteArray &bytes);

// DT: 0x02, code (0xF0), 0x80 (end of TSDU), data.
QByteArray BuildDataTpdu(const QByteArray &data, quint8 code = 0xF0);
// CR with TPDU size 1024, the called TSAP (0xC2) and the calling TSAP (0xC1).
QByteArray BuildConnectRequest(const QByteArray &callingTsap, const QByteArray &calledTsap);

// "D;" + source reference as 4 hex digits + ";" for CC; "F;" + "T"/"F" (end of TSDU) + ";" +
// all user data for DT; empty for CR, DR and ER; "X" for anything else.
QByteArray ParseTpdu(const QByteArray &tpdu);

QByteArray EbcdicToLatin1(const QByteArray &ebcdic);
QByteArray Latin1ToEbcdic(const QByteArray &latin1);
