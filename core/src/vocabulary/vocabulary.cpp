#include "qel/vocabulary.hpp"

namespace qel::vocabulary {

std::array<Vocabulary, 7> vocabularies() {
  return {{
      {"actionType", enum_names<ActionType>()},
      {"qelAction", enum_names<QelAction>()},
      {"mouseButton", enum_names<MouseButton>()},
      {"keyColor", enum_names<KeyColor>()},
      {"twoFingerMode", enum_names<TwoFingerMode>()},
      {"gestureDelivery", enum_names<GestureDelivery>()},
      {"panDelivery", enum_names<PanDelivery>()},
  }};
}

}  // namespace qel::vocabulary
