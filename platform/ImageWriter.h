#pragma once
// The JPEG and PNG writers of the framework's images went into the photo
// writer; this name stays for the code that writes thumbnails and previews.
#include "platform/PhotoWriter.h"

namespace sx
{
using ImageWriter = PhotoWriter;
} // namespace sx
