// Emoticon signs in message text: the first byte chooses pictures (0) or bracketed names.
#include "facecontroller.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    EkFuzz::setUp(EkFuzz::App::Gui);
    if (size < 1)
        return 0;
    FaceController::getInstance()->parseFace(EkFuzz::text(data + 1, size - 1), data[0] % 2);
    return 0;
}
