#pragma once
#include <QLatin1String>

// The labels the page readers read their figures behind, as the site's item page writes them (found in
// any letter case). A reading starts at TextSearch::posAfter the label.
namespace PageMarker {
inline constexpr QLatin1String History("History:");
inline constexpr QLatin1String Quantity("Quantity:");
inline constexpr QLatin1String Seller("Seller:");
inline constexpr QLatin1String Feedback("Feedback:");
inline constexpr QLatin1String Approximately("Approximately");
inline constexpr QLatin1String MaximumBid("Your maximum bid:");
inline constexpr QLatin1String EnterAmount("(Enter");
inline constexpr QLatin1String ShippingCosts("Shipping costs:");
// The stem of ShippingCosts and the label of the shipping details further down the markup.
inline constexpr QLatin1String ShippingCost("Shipping cost");
inline constexpr QLatin1String ShippingDetails("Shipping, payment details");
inline constexpr QLatin1String EndTime("End time:");
// The title line of the markup.
inline constexpr QLatin1String TitleOpen("<Title>");
inline constexpr QLatin1String TitleClose("</title>");
} // namespace PageMarker
