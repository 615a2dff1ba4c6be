#include "setup/PackageTrust.h"

#include "setup/WindowContract.h"

// Picks one of three result codes from PackageFacts; only a signed program's refusals fill
// refusal, and signatureAccepted marks a package let through by its signature although its digest
// differed.
PackageDecision DecidePackage(const PackageFacts& facts)
{
    PackageDecision decision;
    if (facts.programSigned) {
        if (facts.packageSignature != SignatureVerdict::kValid) {
            decision.code = kResultPackageRejected;
            decision.refusal = std::wstring(L"package signature: ") + SignatureVerdictText(facts.packageSignature);
        } else if (!facts.samePublisher) {
            decision.code = kResultPackageRejected;
            decision.refusal = L"package signed by another publisher";
        } else {
            // A signed program with a valid same-publisher package and a differing digest gets
            // kResultPackageSigned with signatureAccepted set; a matching digest gives
            // kResultPackageReady.
            decision.code = facts.digestMatches ? kResultPackageReady : kResultPackageSigned;
            decision.signatureAccepted = !facts.digestMatches;
        }
        return decision;
    }
    // For an unsigned program a matching digest wins without any signature check.
    if (facts.digestMatches) {
        decision.code = kResultPackageReady;
    } else if (facts.anyValidSignature) {
        decision.code = kResultPackageSigned;
        decision.signatureAccepted = true;
    } else {
        decision.code = kResultPackageRejected;
    }
    return decision;
}
