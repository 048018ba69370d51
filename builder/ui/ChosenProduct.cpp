/*
 * Looks the chosen index up among the package's products for the chosen architecture, after
 * checking both ends of the range.
 */
#include "builder/ui/ChosenProduct.h"

std::optional<ToolInfo> chosenProduct(const Options& options)
{
    if (options.ProductIndex < 0)
        return std::nullopt;
    const QList<ToolInfo> products = options.ProductPackage.products(options.Architecture);
    if (options.ProductIndex >= products.size())
        return std::nullopt;
    return products[options.ProductIndex];
}
