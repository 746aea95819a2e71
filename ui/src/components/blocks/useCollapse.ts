import { useState } from "react";
import { useUiStore } from "@/stores/uiStore";

/**
 * A block's collapsed flag: it starts as `allCodeCollapsed` and takes its value again on every
 * change of that flag, overriding the block's own choice in between.
 */
export function useCollapse(): [boolean, (collapsed: boolean) => void] {
  const allCodeCollapsed = useUiStore((s) => s.allCodeCollapsed);
  const [collapsed, setCollapsed] = useState(allCodeCollapsed);
  const [followed, setFollowed] = useState(allCodeCollapsed);
  // Adjusting state during render (not in an effect) avoids drawing the stale state first.
  if (followed !== allCodeCollapsed) {
    setFollowed(allCodeCollapsed);
    setCollapsed(allCodeCollapsed);
  }
  return [collapsed, setCollapsed];
}
