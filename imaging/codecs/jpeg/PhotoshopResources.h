#pragma once
#include <QByteArray>

namespace imaging::jpeg {

// Photoshop image resources ("8BIM" blocks), as JPEG files carry them in APP13
// after the "Photoshop 3.0\0" signature. The IPTC records are the payload of
// resource 0x0404.

// The signature that opens an APP13 Photoshop segment.
const QByteArray& photoshopSignature();

// The IPTC records of a resource block (with or without the signature), or
// empty. Damaged blocks give what could be read before the damage.
QByteArray iptcFromResources(const QByteArray& resources);

// The resource block with its 0x0404 resource replaced by iptc (removed when
// iptc is empty, appended when the block had none). The result starts with the
// signature. Resources after a damaged one are dropped.
QByteArray resourcesWithIptc(const QByteArray& resources, const QByteArray& iptc);

} // namespace imaging::jpeg
