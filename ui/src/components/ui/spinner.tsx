// The one animation of the page: a spinner turning once a second.
import { Loader2Icon } from "lucide-react";
import type { ComponentProps } from "react";
import { mergeClasses } from "../../lib/mergeClasses";

export function Spinner({ className, ...props }: ComponentProps<"svg">) {
  return <Loader2Icon aria-hidden="true" className={mergeClasses("size-4 animate-spin", className)} {...props} />;
}
