#include "platform/graphics/ColourSpace.h"

#include <atomic>

namespace gs::plat::graphics {

namespace {

std::atomic<std::shared_ptr<const ColourSpace>>& currentSlot()
{
    static std::atomic<std::shared_ptr<const ColourSpace>> slot;
    return slot;
}

}  // namespace

std::shared_ptr<const ColourSpace> ColourSpace::make(std::optional<std::string> name)
{
    return std::make_shared<const ColourSpace>(std::move(name));
}

const std::shared_ptr<const ColourSpace>& ColourSpace::deviceRGB()
{
    static const std::shared_ptr<const ColourSpace> device = make("DeviceRGB");
    return device;
}

std::shared_ptr<const ColourSpace> currentColourSpace()
{
    std::shared_ptr<const ColourSpace> space = currentSlot().load();
    return space ? space : ColourSpace::deviceRGB();
}

void setCurrentColourSpace(std::shared_ptr<const ColourSpace> space)
{
    currentSlot().store(std::move(space));
}

}  // namespace gs::plat::graphics
