// The bundle suites' test classes, shared by both of their files.

#include "AssetBundleTestSupport.h"

template<class TransferFunction>
void BundleTestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
}
IMPLEMENT_OBJECT_SERIALIZE(BundleTestAsset)
ORVEX_IMPLEMENT_UNLISTED_CLASS(BundleTestAsset, bundletest::kAssetClass)
ORVEX_IMPLEMENT_UNLISTED_CLASS(BundleTestTexture, bundletest::kTextureClass)
